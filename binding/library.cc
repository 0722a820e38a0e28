/*
 * Keeps the registry that ties each class name to its identifiers, factory and member table, and
 * answers look-ups over it. create turns a client's text into a new object, while table_of finds
 * the member table for an existing object, first by class name and then by base type. The
 * registry, identity and table lists are built on first use and not changed afterwards. The
 * registry stores functions that return tables, not the tables themselves, so listing classes does
 * not build them. The one piece of changing state is table_of's per-thread cache.
 */
#include "binding/library.h"

#include <cstdio>
#include <unordered_map>

#include "binding/class_tables.h"
#include "graphics/block_graphic.h"
#include "graphics/stream_graphic.h"
#include "reader/itqmapper_reader.h"
#include "results/block.h"
#include "results/component.h"
#include "results/stream.h"
#include "topology/connectivity.h"
#include "topology/flowsheets.h"
#include "topology/sheet_connection.h"

namespace tqmapper::binding {

namespace {

// Gives 0 to 15 for a digit in either letter case, and -1 otherwise, which Guid::parse takes as
// malformed input.
int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Gives every creatable class a function of the same signature, so one registry column can hold
// them all.
template <class T>
ObjectRef factory() {
  return make<T>();
}

}  // namespace

// Writes to out only after the whole text has been accepted, so a failed parse leaves the caller's
// value as it was.
bool Guid::parse(std::u16string_view text, Guid& out) noexcept {
  // 38 is the 36 characters plus both braces. A single brace makes 37 and fails the next check.
  if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  uint8_t bytes[16];
  size_t at = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != u'-') return false;
      ++i;
      continue;
    }
    // The groups between hyphens have even lengths, so a pair never spans two groups, and the
    // fixed length of 36 keeps i + 1 in range. "7F" gives 7 * 16 + 15 = 127.
    const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[at++] = static_cast<uint8_t>(high * 16 + low);
    i += 2;
  }
  // The bytes are in text order, most significant first: "01020304" becomes 0x01020304 on any
  // machine. The casts to uint32_t keep the shift by 24 out of the sign bit of an int.
  out.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  out.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  out.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) out.data4[i] = bytes[8 + i];
  return true;
}

// The parse result is dropped: malformed text yields the all-zero identifier, which is_zero can
// detect.
Guid Guid::from(const char* text) {
  Guid guid;
  parse(text_from_utf8(text), guid);
  return guid;
}

// Fixed widths keep leading zeros, so parse accepts the result again. It is 36 characters long and
// fits the buffer with its terminator.
std::string Guid::to_string() const {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return buffer;
}

bool Guid::is_zero() const noexcept { return *this == Guid{}; }

// The first field is also the prefix create accepts before a class name, so changing it changes
// the programmatic identifiers clients use.
const LibraryIdentity& library() {
  static const LibraryIdentity identity{"TQMapperUtils380",
                                        1,
                                        0,
                                        0x409,
                                        "TQ Mapper Support Classes 38.0",
                                        "TQMapperUtils",
                                        "TQMapperUtils.dll",
                                        "The supporting classes which are required for the simulator readers",
                                        Guid::from("9DD645E8-E718-4C3D-B9D9-A740055E8E66")};
  return identity;
}

// In each entry the class identifier comes before the interface identifier; both are Guids, so
// swapping them would still compile. A null factory must go with creatable set to false, since
// create checks the flag and then calls the factory. The order here is also the order of the
// printed IDL.
const std::vector<ClassEntry>& classes() {
  // Fixed identifiers of our own, generated once.
  static const std::vector<ClassEntry> entries{
      {"MapperResult", Guid::from("F5F10EBF-FC93-4C99-BF78-86F34A9D432D"),
       Guid::from("B869B6D1-3428-4C8F-A11F-59095DB0DB1C"), true, factory<MapperResult>, mapper_result_table},
      {"MapperComponent", Guid::from("5129FBB2-1890-4731-920C-8685AF78EAA2"),
       Guid::from("BC5B035F-D3D9-45F1-9F61-9E02147879AD"), true, factory<MapperComponent>, mapper_component_table},
      {"MapperComponents", Guid::from("D4BEEB20-B97C-4803-8F0B-2CB88A7D9DB7"),
       Guid::from("B2F8B0F4-1D8F-46C9-86A0-B0A1D1325715"), true, factory<MapperComponents>, mapper_components_table},
      {"MapperStream", Guid::from("B69A1A2E-CF9D-4499-AAD1-7FAFF5CABF87"),
       Guid::from("41FE2F6A-DC1B-4583-A6FD-AC9373455469"), true, factory<MapperStream>, mapper_stream_table},
      {"MapperStreams", Guid::from("271AB82C-CFFC-4F71-84E0-3F357E235026"),
       Guid::from("46F9F628-8851-41BD-8297-B0477BA03698"), true, factory<MapperStreams>, mapper_streams_table},
      {"MapperBlocks", Guid::from("E49DB521-5751-4717-88D8-F7BD0B6FB008"),
       Guid::from("DAAEB5DB-8AFF-4CEF-9D92-30FB707BF520"), true, factory<MapperBlocks>, mapper_blocks_table},
      {"MapperBlock", Guid::from("18AA33FC-D940-4E89-AA44-3653326402BE"),
       Guid::from("94C7EC75-C6D9-4D3A-9255-D7A8E16E0951"), true, factory<MapperBlock>, mapper_block_table},
      {"ITQMapperReader", Guid::from("F85AFA00-0290-4A49-977E-F2455BF1EF56"),
       Guid::from("5BE7B0ED-C086-44B1-A213-3D07CD9A5301"), false, nullptr, itqmapper_reader_table},
      {"MapperPort", Guid::from("DC0BE784-B7BC-42EA-9AA8-A4F2AC884120"),
       Guid::from("DF4221CA-7C15-4523-8604-0DC0C0BAB93F"), true, factory<MapperPort>, mapper_port_table},
      {"MapperConnectivity", Guid::from("685E727D-A09E-4AFD-BD5F-7CAEF23FE99F"),
       Guid::from("2E7AC7E0-50BD-4BD4-BB6D-245DC13E4116"), true, factory<MapperConnectivity>,
       mapper_connectivity_table},
      {"MapperBlockGraphic", Guid::from("B95367D2-A26A-4413-911E-E3C129A5F46D"),
       Guid::from("789E9487-B9A1-4F51-B46F-1EF6141AF60B"), true, factory<MapperBlockGraphic>,
       mapper_block_graphic_table},
      {"MapperStreamGraphic", Guid::from("BDE17DE6-93A6-49FB-8412-00C3352C4CC2"),
       Guid::from("DA98A301-1CFD-4A9C-B204-CA9B1425F793"), true, factory<MapperStreamGraphic>,
       mapper_stream_graphic_table},
      {"MapperPoint", Guid::from("6BAA16FC-C66F-45EB-A3B5-6EE0D6F20E30"),
       Guid::from("802CE76E-85C5-4909-8ABF-3EA68CEFA43B"), true, factory<MapperPoint>, mapper_point_table},
      {"MapperFlowsheets", Guid::from("B92A3B02-4EA7-435A-A021-1A13D28C171C"),
       Guid::from("6F6D80BB-E4EC-4717-A53E-E961A82B1465"), true, factory<MapperFlowsheets>, mapper_flowsheets_table},
      {"MapperSheetConnection", Guid::from("F2F6C5FF-91C3-4636-8359-63F39210EE4C"),
       Guid::from("E83C31FE-DA61-41D2-A9DA-8951576C033F"), true, factory<MapperSheetConnection>,
       mapper_sheet_connection_table},
      {"MapperSheetConnections", Guid::from("A196D81D-9F14-42C4-8C23-6892B49CA897"),
       Guid::from("F4B91B93-11CC-4D99-99FF-6D6613239E03"), true, factory<MapperSheetConnections>,
       mapper_sheet_connections_table},
  };
  return entries;
}

// Compares with exact letter case, unlike create. The pointer stays valid because the registry is
// never modified.
const ClassEntry* class_named(std::string_view name) noexcept {
  for (const ClassEntry& entry : classes())
    if (name == entry.name) return &entry;
  return nullptr;
}

// Traced for "tqmapperutils380.mapperpoint": it is no identifier, the 17-character prefix matches
// without regard to case and is cut off, and "mapperpoint" then matches MapperPoint.
ObjectRef create(TextView requested) {
  const ClassEntry* found = nullptr;
  Guid guid;
  const bool is_guid = Guid::parse(requested, guid);
  const Text prefix = text_from_utf8(library().name) + u".";
  TextView name = requested;
  // The size must exceed the prefix, so a bare "TQMapperUtils380." is left whole and matches no
  // class.
  if (name.size() > prefix.size() && equal_ignoring_case(name.substr(0, prefix.size()), prefix))
    name = name.substr(prefix.size());
  for (const ClassEntry& entry : classes()) {
    // Text that parses as an identifier is compared with class identifiers only; an interface
    // identifier finds nothing.
    if (is_guid ? entry.class_id == guid : equal_ignoring_case(name, text_from_utf8(entry.name))) {
      found = &entry;
      break;
    }
  }
  // Unknown and non-creatable classes fail alike, before the factory pointer, null for the reader,
  // could be called.
  if (!found || !found->creatable) throw Failure(status::kClassNotAvailable, u"Class not available");
  return found->factory();
}

// Keeps pointers, so each members function must return the same long-lived table on every call.
const std::vector<const ClassTable*>& library_tables() {
  static const std::vector<const ClassTable*> tables = [] {
    std::vector<const ClassTable*> all;
    for (const ClassEntry& entry : classes()) all.push_back(&entry.members());
    return all;
  }();
  return tables;
}

const std::vector<const ClassTable*>& platform_tables() {
  static const std::vector<const ClassTable*> tables{&collection_table(), &dictionary_table(), &enumerator_table()};
  return tables;
}

// The map's keys view the tables' own name text, which must outlive it. emplace keeps the first
// entry for a name, so a library table would win over a platform table of the same name.
const ClassTable* table_named(std::string_view class_name) noexcept {
  static const std::unordered_map<std::string_view, const ClassTable*> by_name = [] {
    std::unordered_map<std::string_view, const ClassTable*> all;
    for (const ClassTable* t : library_tables()) all.emplace(t->name, t);
    for (const ClassTable* t : platform_tables()) all.emplace(t->name, t);
    return all;
  }();
  const auto found = by_name.find(class_name);
  return found == by_name.end() ? nullptr : found->second;
}

const ClassTable* table_of(const Object& object) noexcept {
  // Class names are literals, one pointer per class: a small cache by pointer
  // spares the look-up by text on every late-bound call.
  struct Cached {
    const char* name = nullptr;
    const ClassTable* table = nullptr;
  };
  // One cache per thread, so no locking is needed.
  thread_local Cached cache[32];
  const char* name = object.class_name();
  // Dropping the low three bits spreads aligned addresses over the slots: 0x1008 shifts to 513 and
  // lands in slot 1. Two names sharing a slot replace each other, which costs a look-up but gives
  // no wrong table, as the full pointer is compared.
  Cached& cached = cache[(reinterpret_cast<uintptr_t>(name) >> 3) % 32];
  if (cached.name == name) return cached.table;
  // Only tables found by name are cached. Objects recognised by base type repeat the look-up and
  // the casts below on each call.
  if (const ClassTable* table = table_named(name)) {
    cached = Cached{name, table};
    return table;
  }
  // Readers derive from ITQMapperReader, and the platform's own dictionary and
  // enumerators from our interfaces: they answer to the table of what they derive from.
  if (dynamic_cast<const ITQMapperReader*>(&object)) return &itqmapper_reader_table();
  if (dynamic_cast<const Dictionary*>(&object)) return &dictionary_table();
  if (dynamic_cast<const Enumerator*>(&object)) return &enumerator_table();
  return nullptr;
}

}  // namespace tqmapper::binding
