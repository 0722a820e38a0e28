#include "dwsim/simulation.h"

#include <algorithm>

namespace tqmapper::dwsim {
namespace {

template <typename Item>
const Item* find_by_id(const std::vector<Item>& items, std::string_view id) {
  const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
  return found == items.end() ? nullptr : &*found;
}

}  // namespace

const Stream* Simulation::find_stream(std::string_view id) const { return find_by_id(streams, id); }
const UnitOperation* Simulation::find_unit_operation(std::string_view id) const {
  return find_by_id(unit_operations, id);
}
const Drawing* Simulation::find_drawing(std::string_view id) const { return find_by_id(drawings, id); }

}  // namespace tqmapper::dwsim
