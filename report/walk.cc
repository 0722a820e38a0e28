/*
 * Drives an ITQMapperReader through one run in a fixed order: results file, header fields, item
 * lists and flowsheet names, results per item, sheet connections, then the graphics file and each
 * flowsheet. Ids copied near the start are the keys for the later queries, and their positions
 * become the indexes by which sheets refer to run.blocks and run.streams. List answers pass
 * through a class check before use, so a wrong object raises a type mismatch while a missing list
 * counts as empty. Result texts are views into a ResultTexts that the run shares ownership of. A
 * guard object closes the files on return and on exceptions alike.
 */
#include "report/walk.h"

#include <map>

#include "core/dictionary.h"
#include "core/failure.h"
#include "core/text.h"
#include "reader/for_each_element.h"
#include "results/block.h"
#include "results/component.h"
#include "results/stream.h"
#include "topology/connectivity.h"
#include "topology/flowsheets.h"
#include "topology/sheet_connection.h"

namespace tqmapper::report {
namespace {

std::string u8(const Text& text) { return reader_utf8(text); }
Text u16(const std::string& text) { return text_from_utf8(text); }

// A list class used with list_from needs its own specialisation: mismatch appends this pointer to
// a std::string, which the null of the primary template does not allow.
template <class List>
constexpr const char* kListName = nullptr;
template <> constexpr const char* kListName<MapperComponents> = "MapperComponents";
template <> constexpr const char* kListName<MapperStreams> = "MapperStreams";
template <> constexpr const char* kListName<MapperBlocks> = "MapperBlocks";
template <> constexpr const char* kListName<MapperFlowsheets> = "MapperFlowsheets";
template <> constexpr const char* kListName<MapperSheetConnections> = "MapperSheetConnections";
template <> constexpr const char* kListName<MapperConnectivity> = "MapperConnectivity";

// Builds texts such as "Type mismatch: StreamIDs gave X where MapperStreams belongs", X being the
// class name that the answer reports of itself.
[[noreturn]] void mismatch(const char* member, const Object& answer, const char* wanted) {
  throw Failure(status_of(ErrorNumber::TypeMismatch), text_from_utf8(std::string("Type mismatch: ") + member +
                                                                     " gave " + answer.class_name() + " where " +
                                                                     wanted + " belongs"));
}

// A reader's answer for `member` where a list of class List belongs: none or
// such a list, else a type mismatch that names the member, so that a reader
// that hands out the wrong object hears of it instead of seeing an empty run.
template <class List>
List* list_from(const ObjectRef& answer, const char* member) {
  if (!answer) return nullptr;
  // The pointer is borrowed from `answer`, so the caller has to keep its ObjectRef for as long as
  // it uses the list.
  if (auto* list = dynamic_cast<List*>(answer.get())) return list;
  mismatch(member, *answer, kListName<List>);
}

// One look at a list: its elements of class T, held, in list order. The walk
// reads each list once, so that a reader whose list changes while the walk
// asks about its elements cannot make the walk disagree with itself.
template <class List, class T>
std::vector<Ref<T>> snapshot(const ObjectRef& answer, const char* member) {
  std::vector<Ref<T>> items;
  if (List* list = list_from<List>(answer, member)) {
    // Count() only sizes the reservation; which elements end up in the vector is decided by the
    // enumeration below.
    items.reserve(static_cast<size_t>(list->Count()));
    for_each_element<List, T>(answer, [&](T& item) { items.push_back(Ref<T>(&item)); });
  }
  return items;
}

// What results_of met, to guess each text before looking it up: by the
// entry of a name, the name that followed it and the unit it came with last
// time. A list's names follow one another as in the lists before it, and a
// component stays for the run of names filed under it.
struct MetTexts {
  std::vector<uint32_t> name_after, unit_with;

  // Grows by half the old size beyond what is needed, with new slots at 0: entry 10 in a vector of
  // 8 resizes it to 10 + 1 + 4 = 15. A resize invalidates references handed out earlier for the
  // same vector.
  static uint32_t& at(std::vector<uint32_t>& entries, uint32_t entry) {
    if (entry >= entries.size()) entries.resize(entry + 1 + entries.size() / 2, 0);
    return entries[entry];
  }
};

// A reader may hand out results as the collection itself or as the item that holds it.
std::vector<ResultValue> results_of(const ObjectRef& answer, const char* member, ResultTexts& texts, MetTexts& met) {
  // An empty answer fails each cast below, and the `answer &&` test keeps mismatch from
  // dereferencing it.
  ObjectRef collection = answer;
  if (auto* stream = dynamic_cast<MapperStream*>(answer.get())) collection = stream->Results();
  else if (auto* block = dynamic_cast<MapperBlock*>(answer.get())) collection = block->Results();
  else if (auto* component = dynamic_cast<MapperComponent*>(answer.get())) collection = component->Results();
  else if (answer && !dynamic_cast<Collection*>(answer.get())) mismatch(member, *answer, "a Collection of results");
  std::vector<ResultValue> results;
  if (auto* list = dynamic_cast<Collection*>(collection.get())) results.reserve(static_cast<size_t>(list->Count()));
  uint32_t name = 0, component = 0;  // the last result's, 0 before the first
  for_each_element<Collection, MapperResult>(collection, [&](MapperResult& result) {
    // The slot goes in as the guess and is read back as the entry of this name. If the last list
    // began with entries 5 and 9, name_after[0] is 5 and name_after[5] is 9, so the next list
    // tries 5 first and then 9. The reference stays valid during the `at` call for the unit
    // because that one works on the other vector.
    uint32_t& next_name = MetTexts::at(met.name_after, name);
    const std::string_view name_text = texts.shared(result.field(MapperResult::kName), next_name);
    name = next_name;
    // Has to come after `name` is updated, since the unit is remembered under this result's name
    // and not under the previous one.
    uint32_t& unit = MetTexts::at(met.unit_with, name);
    const std::string_view unit_text = texts.shared(result.field(MapperResult::kUnit), unit);
    results.push_back({name_text, texts.value(result.field(MapperResult::kValue)), unit_text,
                       texts.shared(result.field(MapperResult::kComponentID), component)});
  });
  return results;
}

std::vector<ErrorCount> tally_of(MapperBlock& block) {
  std::vector<ErrorCount> tally;
  const Ref<Dictionary> errors = block.Errors();
  const Variant keys = errors->Keys();
  const Variant counts = errors->Items();
  // These pointers look into `keys` and `counts`, which must therefore stay alive until the loop
  // is done.
  const VariantArray* key_list = keys.if_array();
  const VariantArray* count_list = counts.if_array();
  if (key_list == nullptr || count_list == nullptr) return tally;
  // Keys and counts are paired by position and the shorter array sets the end: 3 keys with 2
  // counts give 2 entries.
  for (size_t i = 0; i < key_list->size() && i < count_list->size(); ++i) {
    ErrorCount entry;
    // Text and count are trapped separately, so a key that does not convert leaves an empty text
    // and its count is still read.
    trap([&] { entry.text = u8(to_text((*key_list)[i])); });
    trap([&] { entry.count = to_int32((*count_list)[i]); });
    tally.push_back(std::move(entry));
  }
  return tally;
}

Point point(float x, float y) { return {x, y}; }

BlockPlacement placement_of(MapperBlockGraphic& graphic) {
  // Filled by position, so the order must follow the members of BlockPlacement. Exchanging scale
  // and rotation would go unnoticed by the compiler, as both fields are float.
  return {graphic.OID(),       u8(graphic.Name()), u8(graphic.Symbol()),     point(graphic.X(), graphic.Y()),
          graphic.ScaleFactor(), graphic.Rotate(), graphic.Reflect() != kFalse16, point(graphic.LabelX(), graphic.LabelY())};
}

StreamDrawing drawing_of(MapperStreamGraphic& graphic) {
  StreamDrawing drawing{graphic.OID(), u8(graphic.Name()), {}, point(graphic.LabelX(), graphic.LabelY())};
  // The graphic is itself the list of its points, hence it is wrapped as the collection to
  // enumerate.
  for_each_element<MapperStreamGraphic, MapperPoint>(ObjectRef(&graphic),
                                             [&](MapperPoint& p) { drawing.path.push_back(point(p.X(), p.Y())); });
  return drawing;
}

// Closes both files however the walk ends.
struct OpenFiles {
  ITQMapperReader& reader;
  bool graphics = false;
  ~OpenFiles() {
    // The destructor may run while an exception unwinds the walk; a second one escaping from here
    // would terminate the program.
    trap([&] {
      if (graphics) reader.CloseGraphicsFile();
      reader.CloseResultsFile();
    });
  }
};

}  // namespace

WalkedRun walk_run(ITQMapperReader& reader, const std::string& file, const Progress& progress) {
  const Text path = u16(file);
  if (reader.OpenResultsFile(path, u"") == kFalse16) throw OpenRefused("the reader refused the results file");
  // Created only after the results file was accepted, so a refused file is not closed.
  OpenFiles open{reader};

  WalkedRun run;
  auto texts = std::make_shared<ResultTexts>();
  run.texts = texts;
  // One set of guesses per kind of item, so that the name order of block results does not
  // overwrite what was learned from streams or components.
  MetTexts component_texts, stream_texts, block_texts;
  run.file = file;
  run.name = u8(reader.RunName());
  run.date = u8(reader.RunDate());
  run.description = u8(reader.RunDescription());
  run.scale_factor = reader.ScaleFactor();

  const auto components = snapshot<MapperComponents, MapperComponent>(reader.ComponentIDs(), "ComponentIDs");
  const auto streams = snapshot<MapperStreams, MapperStream>(reader.StreamIDs(), "StreamIDs");
  const auto blocks = snapshot<MapperBlocks, MapperBlock>(reader.BlockIDs(), "BlockIDs");
  // Each item's names read once, here: the reader may change its objects later.
  struct BlockKey {
    Text id, sub_id, type;
  };
  // Position i here matches position i in the snapshots and later in run.streams and run.blocks.
  // The indexes stored on sheets rely on this, so no loop may skip or reorder items.
  std::vector<Text> component_ids, stream_ids;
  std::vector<BlockKey> block_keys;
  for (const auto& c : components) component_ids.push_back(c->ID());
  for (const auto& s : streams) stream_ids.push_back(s->ID());
  for (const auto& b : blocks) block_keys.push_back({b->ID(), b->SubID(), b->BlockType()});
  std::vector<Text> sheet_names;
  const ObjectRef sheet_list = reader.FlowsheetIDs();
  if (auto* sheets = list_from<MapperFlowsheets>(sheet_list, "FlowsheetIDs")) {
    auto cursor = sheets->NewEnum();
    for (Variant name; cursor->next(name);) {
      Text text;
      // A name that cannot be converted leaves `text` empty, and the sheet is still added.
      trap([&] { text = to_text(name); });
      sheet_names.push_back(text);
    }
  }

  const size_t items = component_ids.size() + stream_ids.size() + block_keys.size();
  // With 2 components, 5 streams, 3 blocks and 2 flowsheets this is 10 + 2 * (5 + 3) = 26. `done`
  // reaches it only if each item, and each block and stream on each flowsheet, calls step exactly
  // once.
  const size_t total = items + sheet_names.size() * (stream_ids.size() + block_keys.size());
  size_t done = 0;
  auto step = [&](std::string_view what) {
    ++done;
    // The default Progress is empty, and calling an empty std::function throws.
    if (progress) progress(what, done, total);
  };

  for (size_t i = 0; i < components.size(); ++i) {
    run.components.push_back({u8(component_ids[i]), u8(components[i]->Alias()),
                              results_of(reader.ComponentResults(component_ids[i]), "ComponentResults", *texts,
                                         component_texts)});
    step("components");
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    run.streams.push_back({u8(stream_ids[i]), u8(streams[i]->DisplayName()),
                           results_of(reader.StreamResults(stream_ids[i]), "StreamResults", *texts, stream_texts)});
    step("streams");
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const BlockKey& key = block_keys[i];
    run.blocks.push_back({u8(key.id), u8(key.sub_id), u8(key.type), u8(blocks[i]->DisplayName()),
                          results_of(reader.BlockResults(key.id, key.sub_id, key.type), "BlockResults", *texts,
                                     block_texts),
                          tally_of(*blocks[i])});
    step("blocks");
  }
  // Connections call no step because `total` leaves them out.
  const ObjectRef connections = reader.SheetConnections();
  for (const auto& c : snapshot<MapperSheetConnections, MapperSheetConnection>(connections, "SheetConnections"))
    run.sheet_connections.push_back({u8(c->StreamID1()), u8(c->StreamID2()), c->Direction()});

  run.graphics_opened = reader.OpenGraphicsFile(path);
  // Set whatever the reader answered, so CloseGraphicsFile is called even after a refusal.
  open.graphics = true;
  std::vector<bool> block_placed(block_keys.size(), false), stream_placed(stream_ids.size(), false);
  for (const Text& sheet_name : sheet_names) {
    WalkedSheet sheet;
    sheet.name = u8(sheet_name);
    const bool only_sheet = sheet_names.size() == 1;
    std::map<std::string, std::string> named_by_ports;  // stream -> the first port's stream type
    // Blocks go before streams: the second loop needs named_by_ports filled from all the blocks
    // kept on this sheet.
    for (size_t i = 0; i < block_keys.size(); ++i) {
      const BlockKey& key = block_keys[i];
      BlockOnSheet on_sheet;
      on_sheet.block = i;
      if (run.graphics_opened != 0) {
        const ObjectRef ports = reader.Connectivity(key.id, key.type, sheet_name);
        if (auto* connectivity = list_from<MapperConnectivity>(ports, "Connectivity")) {
          // Set even if the port list turns out empty, which is enough for this sheet to claim the
          // block.
          on_sheet.connectivity_oid = connectivity->OID();
          for (const auto& p : snapshot<MapperConnectivity, MapperPort>(ports, "Connectivity"))
            on_sheet.ports.push_back({u8(p->PortName()), u8(p->StreamName()), u8(p->StreamType()), p->DirectIn() != kFalse16});
        }
        if (auto graphic = reader.BlockGraphic(key.id, key.type, sheet_name)) on_sheet.placement = placement_of(*graphic);
      }
      // Counted before the `continue`, so that blocks not on this sheet still advance the
      // progress.
      step("flowsheet " + sheet.name);
      if (!only_sheet && !on_sheet.connectivity_oid && !on_sheet.placement) continue;
      // emplace keeps the first entry: if one port gives a stream as "MATERIAL" and a later one as
      // "", it stays "MATERIAL".
      for (const auto& port : on_sheet.ports) named_by_ports.emplace(port.stream, port.stream_type);
      block_placed[i] = true;
      sheet.blocks.push_back(std::move(on_sheet));
    }
    for (size_t i = 0; i < stream_ids.size(); ++i) {
      StreamOnSheet on_sheet;
      on_sheet.stream = i;
      if (run.graphics_opened != 0)
        if (auto graphic = reader.StreamGraphic(stream_ids[i], sheet_name)) on_sheet.drawing = drawing_of(*graphic);
      step("flowsheet " + sheet.name);
      // Both sides are UTF-8 copies and must match exactly, letter case included.
      const auto named = named_by_ports.find(run.streams[i].id);
      if (!only_sheet && !on_sheet.drawing && named == named_by_ports.end()) continue;
      // A stream that is here only through its drawing, or because there is just one sheet, keeps
      // an empty type.
      if (named != named_by_ports.end()) on_sheet.type = named->second;
      stream_placed[i] = true;
      sheet.streams.push_back(std::move(on_sheet));
    }
    run.sheets.push_back(std::move(sheet));
  }

  // With two flowsheets and a refused graphics file nothing is claimed, so both sheets stay in the
  // run empty and all blocks and streams land here. The same happens to them when the reader lists
  // no flowsheets at all.
  WalkedSheet unplaced;
  for (size_t i = 0; i < block_keys.size(); ++i)
    if (!block_placed[i]) unplaced.blocks.push_back({i, std::nullopt, {}, std::nullopt});
  for (size_t i = 0; i < stream_ids.size(); ++i)
    if (!stream_placed[i]) unplaced.streams.push_back({i, "", std::nullopt});
  // Added only when it holds something, so a run whose items all found a place has exactly the
  // reader's flowsheets.
  if (!unplaced.blocks.empty() || !unplaced.streams.empty()) run.sheets.push_back(std::move(unplaced));
  return run;
}

}  // namespace tqmapper::report
