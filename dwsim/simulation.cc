/*
 * Finds streams, unit operations and drawings by id, through a map from id to list position where
 * that still fits the list, and by a scan otherwise. index() fills the maps, and the find calls
 * check a hit against the item itself. Both routes add to look_up_steps.
 */
#include "dwsim/simulation.h"

#include <algorithm>

#include "dwsim/work_meter.h"

namespace tqmapper::dwsim {
namespace {

template <typename Item, typename Positions>
const Item* find_by_id(const std::vector<Item>& items, const Positions& positions, std::string_view id) {
  if (positions.size() == items.size()) {
    ++look_up_steps;
    const auto found = positions.find(id);
    // With equal sizes a miss is final and no scan follows, so an id changed in place needs
    // index() again.
    if (found == positions.end()) return nullptr;
    if (found->second < items.size() && items[found->second].id == id) return &items[found->second];
  }
  // Not indexed, or changed since.
  const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) {
    ++look_up_steps;
    return item.id == id;
  });
  return found == items.end() ? nullptr : &*found;
}

template <typename Item, typename Positions>
void index_by_id(const std::vector<Item>& items, Positions& positions) {
  positions.clear();
  positions.reserve(items.size());
  // emplace keeps the first of equal ids: a, b, a gives two positions for three items, so the
  // sizes differ and look-ups scan.
  for (size_t i = 0; i < items.size(); ++i) positions.emplace(items[i].id, i);
}

}  // namespace

const Stream* Simulation::find_stream(std::string_view id) const { return find_by_id(streams, stream_at_, id); }
const UnitOperation* Simulation::find_unit_operation(std::string_view id) const {
  return find_by_id(unit_operations, unit_at_, id);
}
const Drawing* Simulation::find_drawing(std::string_view id) const { return find_by_id(drawings, drawing_at_, id); }

void Simulation::index() {
  index_by_id(streams, stream_at_);
  index_by_id(unit_operations, unit_at_);
  index_by_id(drawings, drawing_at_);
}

}  // namespace tqmapper::dwsim
