#include "topology/connectivity.h"

namespace tqmapper {

Ref<MapperPort> MapperConnectivity::Add(Text strName, Text strType, Bool16 bDirectIn, Text strPortName) {
  // From here on every failure is trapped, step by step.
  Ref<MapperPort> port;
  trap([&] { port = make<MapperPort>(); });
  if (port) {
    trap([&] { port->StreamName(std::move(strName)); });
    trap([&] { port->StreamType(std::move(strType)); });
    trap([&] { port->DirectIn(bDirectIn); });
    trap([&] { port->PortName(std::move(strPortName)); });
  }
  // Storing and returning each make the port first if it is still none, so a
  // creation that failed above is retried; such a port keeps its defaults.
  trap([&] {
    if (!port) port = make<MapperPort>();
    list_.get().append(Variant(port));
  });
  trap([&] {
    if (!port) port = make<MapperPort>();
  });
  return port;
}

Variant MapperConnectivity::Delete(int16_t nIndex) {
  trap([&] { list_.Delete(Variant(nIndex)); });
  return Variant();
}

}  // namespace tqmapper
