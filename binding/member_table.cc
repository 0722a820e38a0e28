/*
 * Builds member tables from rows and searches them. A row holds the slots of one member, and both
 * builders copy those slots in order, giving all slots of a row the same identifier. library_class
 * derives identifiers from row positions, while platform_class takes them as given.
 */
#include "binding/member_table.h"

#include <cstring>
#include <set>
#include <string>

#include "binding/table_builder.h"

namespace tqmapper::binding {

ClassTable library_class(const char* name, std::initializer_list<Row> rows) {
  ClassTable table{name, {}};
  std::vector<std::string> properties;  // names in member order
  for (const Row& row : rows) {
    if (row.slots.front().kind != kMethod) properties.push_back(row.slots.front().name);
  }
  // Methods are numbered after the property count: with two properties the first gets 0x60030002.
  // NewEnum uses up no number.
  int32_t next_method = static_cast<int32_t>(properties.size());
  for (const Row& row : rows) {
    const Member& first = row.slots.front();
    int32_t dispid;
    if (first.kind != kMethod) {
      size_t index = 0;
      while (properties[index] != first.name) ++index;
      dispid = kPropertyDispidBase + static_cast<int32_t>(properties.size() - 1 - index);
    } else if (std::strcmp(first.name, "NewEnum") == 0) {
      dispid = kDispidNewEnum;
    } else {
      dispid = kMethodDispidBase + next_method++;
    }
    for (Member slot : row.slots) {
      slot.dispid = dispid;
      table.members.push_back(std::move(slot));
    }
  }
  return table;
}

ClassTable platform_class(const char* name, std::initializer_list<std::pair<int32_t, Row>> rows) {
  ClassTable table{name, {}};
  for (const auto& [dispid, row] : rows) {
    for (Member slot : row.slots) {
      slot.dispid = dispid;
      table.members.push_back(std::move(slot));
    }
  }
  return table;
}

// kind may combine flags, such as kMethod | kPropertyGet; the first matching slot wins.
const Member* ClassTable::find(int32_t dispid, CallKind kind) const noexcept {
  for (const Member& m : members)
    if (m.dispid == dispid && (m.kind & kind)) return &m;
  return nullptr;
}

bool ClassTable::dispid_of(std::u16string_view name, int32_t& dispid) const noexcept {
  for (const Member& m : members) {
    const size_t length = std::strlen(m.name);
    if (length != name.size()) continue;
    size_t i = 0;
    for (; i < length; ++i) {
      const char16_t a = name[i], b = static_cast<char16_t>(m.name[i]);
      // Folds A to Z alone, so the host's locale has no effect. If no name matches, dispid keeps
      // the caller's value.
      if ((a >= u'A' && a <= u'Z' ? a + 32 : a) != (b >= u'A' && b <= u'Z' ? b + 32 : b)) break;
    }
    if (i == length) {
      dispid = m.dispid;
      return true;
    }
  }
  return false;
}

}  // namespace tqmapper::binding
