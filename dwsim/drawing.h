#pragma once
// Drawing: where and how DWSIM draws each object of a flowsheet.
//
// Coordinates are DWSIM's flowsheet units: x grows to the right, y grows
// downwards, (X, Y) is an object's top-left corner. Rotation is in degrees,
// clockwise on screen, about the object's centre; flips mirror about the centre.

#include <string>
#include <vector>

#include "drawing/geometry.h"
#include "dwsim/port.h"

namespace tqmapper::dwsim {

// Points and headings are the drawing's own, which routes the stream lines.
using drawing::Heading;
using drawing::opposite;
using drawing::Point;

struct Connector {
  ConnectorList list = ConnectorList::input;
  int index = 0;
  std::string name;      // DWSIM's connector name, or a generic "Inlet N" / "Outlet N"
  bool energy = false;   // DWSIM ConnType ConEn
  Point position;        // after the object's flips and rotation
  // The side the connector faces, after the object's flips and rotation: a
  // line leaves the connector this way and arrives at it the opposite way.
  Heading facing = Heading::right;
  bool attached = false;
  std::string attached_id;   // the object at the other end (DWSIM name)
  int attached_index = -1;   // connector index at the other end, as the file says
  bool layout_known = true;  // false: the type is not in the layout table and a generic layout was used
};

// DWSIM draws an object's tag centred on label.x with its baseline at label.y.
struct Label {
  Point anchor;
  double font_size = 10.0;
  bool visible = true;
};

struct Drawing {
  std::string id;           // DWSIM's object name (same as the stream or block id)
  std::string tag;          // unique tag, as in the stream or block
  std::string object_type;  // DWSIM's ObjectType, e.g. "MaterialStream", "Heater", "External"
  std::string graphic_type; // DWSIM graphic class, short, e.g. "HeaterGraphic"
  Point position;           // top-left corner
  double width = 0.0;
  double height = 0.0;
  double rotation = 0.0;
  bool flipped_horizontally = false;
  bool flipped_vertically = false;
  Label label;
  std::vector<Connector> connectors;  // inputs, then outputs, then the energy connector
};

}  // namespace tqmapper::dwsim
