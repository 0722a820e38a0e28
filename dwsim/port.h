#pragma once
// Port: one attached connector of a unit operation, seen from the block.

#include <string>

#include "dwsim/stream.h"

namespace tqmapper::dwsim {

enum class PortDirection { inlet, outlet };

// Which of a graphic object's connector lists a connector belongs to.
enum class ConnectorList { input, output, energy };

struct Port {
  std::string name;  // DWSIM's connector name, e.g. "Inlet", "Vapor Outlet", "Reboiler Duty"
  PortDirection direction = PortDirection::inlet;
  ConnectorList list = ConnectorList::input;
  int index = 0;               // position in that list
  bool energy = false;         // an energy connector (DWSIM ConnType ConEn)
  std::string stream_id;       // Stream::id of the attached stream
  std::string stream_tag;      // Stream::tag of the attached stream
  StreamKind stream_kind = StreamKind::material;
};

}  // namespace tqmapper::dwsim
