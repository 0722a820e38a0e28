#pragma once
// Where DWSIM puts each connector of an object, by object type.
//
// DWSIM does not save connector positions; it recomputes them from the
// object's box whenever it draws. This table holds them, for every unit
// operation type DWSIM has, as fractions of the unflipped, unrotated box
// (0,0 = top-left, 1,1 = bottom-right) with the side each connector faces and
// DWSIM's name for it. Types not in the table (external units this table does
// not know, for instance) get a generic layout: inlets down the left side,
// outlets down the right side, the energy connector at the bottom centre.

#include <optional>
#include <string>
#include <string_view>

#include "dwsim/drawing.h"

namespace tqmapper::dwsim {

struct ConnectorSpot {
  double fx = 0.0;
  double fy = 0.0;
  Heading facing = Heading::right;  // the way out of the box at the spot
  std::string name;
  bool energy = false;
};

// The spot of connector `index` in `list` for an object of DWSIM ObjectType
// `object_type`; `unit_type` is the unit operation's short class (e.g.
// "WaterElectrolyzer"), which names the layout of ObjectType "External".
// `count` is how many connectors the object has in that list. Returns nothing
// when the type or the index is not in the table.
std::optional<ConnectorSpot> known_connector_spot(std::string_view object_type, std::string_view unit_type,
                                                  ConnectorList list, int index, int count);

// The generic spot used for types and indices not in the table.
ConnectorSpot generic_connector_spot(ConnectorList list, int index, int count);

// Maps a spot of an object's unflipped box to flowsheet coordinates: first the
// flips (mirror about the box centre), then the rotation (clockwise, degrees,
// about the box centre).
Point place_on_box(double fx, double fy, const Drawing& box);

// A direction on the unflipped box after the box's flips and rotation; like
// DWSIM, a rotation counts in whole quarter turns (45 degrees turns nothing).
Heading turn_heading(Heading heading, const Drawing& box);

}  // namespace tqmapper::dwsim
