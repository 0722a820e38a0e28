#pragma once
// Where DWSIM puts each connector of an object, by object type.
//
// DWSIM does not save connector positions; it recomputes them from the
// object's box whenever it draws. This table holds them as fractions of the
// unflipped, unrotated box (0,0 = top-left, 1,1 = bottom-right) with the
// heading a stream line has there. The entries follow DWSIM 10's drawing of
// the shared cases (checked against its pictures); types not in the table get
// a generic layout: inlets down the left side, outlets down the right side,
// the energy connector at the bottom centre.

#include <optional>
#include <string>
#include <string_view>

#include "dwsim/drawing.h"

namespace tqmapper::dwsim {

struct ConnectorSpot {
  double fx = 0.0;
  double fy = 0.0;
  Heading heading = Heading::right;
  std::string name;
  bool energy = false;
};

// The spot of connector `index` in `list` for an object of DWSIM ObjectType
// `object_type` (for ObjectType "External", `unit_type` is the unit
// operation's short class, e.g. "WaterElectrolyzer"). `count` is how many
// connectors the object has in that list. Returns nothing when the type is
// not in the table.
std::optional<ConnectorSpot> known_connector_spot(std::string_view object_type,
                                                  std::string_view unit_type,
                                                  ConnectorList list, int index, int count);

// The generic spot used for types not in the table.
ConnectorSpot generic_connector_spot(ConnectorList list, int index, int count);

// Maps a spot of an object's unflipped box to flowsheet coordinates: first the
// flips (mirror about the box centre), then the rotation (clockwise, degrees,
// about the box centre).
Point place_on_box(double fx, double fy, const Drawing& box);
Heading turn_heading(Heading heading, const Drawing& box);

}  // namespace tqmapper::dwsim
