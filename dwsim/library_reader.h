#pragma once
// LibraryReader: the DWSIM reader's whole work (read a file, file its
// components, streams and blocks, answer the queries of ITQMapperReader),
// written once for every build of the library. Library makes and fills the
// library's objects: the core's own classes on Linux (dwsim_reader.cc), the
// interfaces of the registered TQMapperUtils.dll on Windows
// (windows/reader/). What is filed where, under which name and in which order
// is decided here alone, so the two readers give the same run.
//
// Library gives, as members of an object the reader holds:
//   Text                  a text its objects take (also for an argument of a
//                         query); Optional, a unit or component that may be
//                         missing
//   text(std::string_view utf8), ascii(std::string_view, Text& into),
//   joined(a, b) "a.b", optional(const Text&), missing()
//   bool ready(std::string& why)   called by every open: false when the
//                         library's objects cannot be made, `why` saying so
//   Components, Streams, Blocks, Flowsheets, SheetConnections, Connectivity,
//   BlockGraphic, StreamGraphic: handles, false when empty, made by
//   new_components() ... new_sheet_connections(); Component, Stream, Block:
//   the filed elements their add(...) returns
//   add(...) / add_result(...) / add_error(...) as below, the Add members of
//   the library's classes; component_results(components, id) and the like,
//   the filed element's Results, or an empty Object when it has none
//   new_connectivity(oid, block), add_port(...), new_block_graphic(placement),
//   new_stream_graphic(placement)
// Its members may throw what the library's members throw.

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text.h"
#include "dwsim/name_pair_map.h"
#include "dwsim/read_simulation.h"
#include "dwsim/stream_path.h"

namespace tqmapper::dwsim {

inline constexpr std::u16string_view kMainFlowsheet = u"Main";

// A block's drawing as the library's MapperBlockGraphic holds it.
struct BlockPlacement {
  int32_t oid = 0;
  std::string name, symbol;
  float x = 0, y = 0, scale = 1, rotation = 0;
  bool reflected = false;
  float label_x = 0, label_y = 0;
};

// A stream's drawing as the library's MapperStreamGraphic holds it.
struct StreamPlacement {
  int32_t oid = 0;
  std::string name;
  std::vector<std::pair<float, float>> points;
  float label_x = 0, label_y = 0;
};

namespace detail {

constexpr double kUsualBlockWidth = 40.0;

// The shortest text that reads back as the same double; DWSIM's spellings for
// the values that are not numbers. `buffer` holds at least 32 bytes.
inline std::string_view number_text(double value, char* buffer) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  const auto [end, error] = std::to_chars(buffer, buffer + 32, value);
  return std::string_view(buffer, error == std::errc() ? static_cast<size_t>(end - buffer) : 0);
}

// The library's texts for a file's names, each converted once however many
// values carry it, and the values' own texts made in one buffer.
template <class Library>
class FiledNames {
 public:
  using Text = typename Library::Text;
  using Optional = typename Library::Optional;

  FiledNames(Library& library, const Names& names) : library_(library) {
    texts_.reserve(names.size());
    optionals_.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      texts_.push_back(library.text(names[NameId{static_cast<uint32_t>(i)}]));
      optionals_.push_back(i == 0 ? library.missing() : library.optional(texts_.back()));
    }
  }
  FiledNames(const FiledNames&) = delete;
  FiledNames& operator=(const FiledNames&) = delete;

  const Text& text_of(NameId id) const { return texts_[static_cast<uint32_t>(id)]; }
  // Missing for kNoName: a unit or component that is not there.
  const Optional& optional_of(NameId id) const { return optionals_[static_cast<uint32_t>(id)]; }
  // "<prefix>.<key>", a phase's value.
  const Text& joined(NameId prefix, NameId key) {
    return joined_.get(prefix, key, [&] { return library_.joined(text_of(prefix), text_of(key)); });
  }
  // A setting's text, or the number's shortest text; valid until the next call.
  const Text& value_of(const Quantity& quantity) {
    if (quantity.is_text()) return text_of(quantity.text);
    char buffer[32];
    library_.ascii(number_text(quantity.value, buffer), value_);
    return value_;
  }

 private:
  Library& library_;
  std::vector<Text> texts_;
  std::vector<Optional> optionals_;
  NamePairMap<Text> joined_;
  Text value_{};
};

inline bool is_stream_drawing(const Drawing& drawing) {
  return drawing.object_type == "MaterialStream" || drawing.object_type == "EnergyStream";
}

// The drawing's number: its place among the file's graphic objects, from 1.
inline int32_t drawing_number(const Simulation& simulation, const Drawing& drawing) {
  return static_cast<int32_t>(&drawing - simulation.drawings.data()) + 1;
}

// The drawing queries need the objects, their ports and drawings, not their
// values: once filed (or for a graphics file of its own) those are let go, so
// that the library's results take the memory the model's values had.
template <typename Values>
void let_go(Values& values) {
  Values().swap(values);
}

inline void let_go_of_values(Stream& stream) {
  let_go(stream.phases);
  let_go(stream.values);
  let_go(stream.energy_flow);
}

inline std::shared_ptr<const Simulation> without_values(Simulation simulation) {
  for (auto& stream : simulation.streams) let_go_of_values(stream);
  for (auto& unit : simulation.unit_operations) let_go(unit.results);
  return std::make_shared<const Simulation>(std::move(simulation));
}

}  // namespace detail

template <class Library>
class LibraryReader {
 public:
  using Text = typename Library::Text;

  explicit LibraryReader(Library library = Library()) : library_(std::move(library)) {}
  LibraryReader(const LibraryReader&) = delete;
  LibraryReader& operator=(const LibraryReader&) = delete;

  // False, with last_error() telling why, for a file that cannot be read.
  bool open_results(TextView file);
  void close_results();
  Text run_name() { return library_.text(results_ ? std::string_view(results_->name) : std::string_view()); }
  Text run_date() { return library_.text(results_ ? std::string_view(results_->saved_on) : std::string_view()); }
  Text run_description() {
    return library_.text(results_ ? std::string_view(results_->description) : std::string_view());
  }
  // Empty before an open and after a close.
  const typename Library::Flowsheets& flowsheets() const { return sheets_; }
  const typename Library::SheetConnections& sheet_connections() const { return connections_; }
  const typename Library::Streams& streams() const { return streams_; }
  const typename Library::Blocks& blocks() const { return blocks_; }
  const typename Library::Components& components() const { return components_; }
  typename Library::Object component_results(TextView id) {
    return components_ ? library_.component_results(components_, id) : typename Library::Object();
  }
  typename Library::Object stream_results(TextView id) {
    return streams_ ? library_.stream_results(streams_, id) : typename Library::Object();
  }
  typename Library::Object block_results(TextView id) {
    return blocks_ ? library_.block_results(blocks_, id) : typename Library::Object();
  }

  // 1 when the file was read (the results file's own reading is reused when
  // it is the same file), 0 otherwise, with last_error() telling why.
  int16_t open_graphics(TextView file);
  void close_graphics();
  // Empty for a block, stream or flowsheet the graphics file does not have.
  typename Library::Connectivity connectivity(TextView block, TextView sheet);
  typename Library::BlockGraphic block_graphic(TextView block, TextView sheet);
  typename Library::StreamGraphic stream_graphic(TextView stream, TextView sheet);

  // The message of the last open that failed: file, place and fault (UTF-8).
  const std::string& last_error() const noexcept { return last_error_; }
  // The program that saved the results file last opened (UTF-8), kept when
  // it is closed; "" when the file does not say or none was opened.
  const std::string& saved_by() const noexcept { return saved_by_; }
  // What the files opened since the last open_results were read despite (a
  // tag made unique, an entry DWSIM would skip and the reader skipped, an
  // older file's names renamed), kept once they are closed: the results
  // file's, then the graphics file's when it is another (UTF-8).
  struct ReadNotice {
    std::string file;
    std::string place;  // an element path, with its line
    std::string message;
  };
  const std::vector<ReadNotice>& notices() const noexcept { return notices_; }

 private:
  // The file's model, or nothing with last_error() set.
  std::optional<Simulation> read(TextView file);
  template <typename Item>
  static const Item* find_by_tag(const std::unordered_map<std::string, const Item*>& items, TextView tag) {
    const auto found = items.find(utf8_from_text(tag));
    return found == items.end() ? nullptr : found->second;
  }
  const Drawing* drawing_of(const std::string& id) const {
    const auto found = drawings_.find(id);
    return found == drawings_.end() ? nullptr : found->second;
  }

  Library library_;
  std::shared_ptr<const Simulation> results_;
  tqmapper::Text results_file_;
  std::shared_ptr<const Simulation> graphics_;
  // The graphics file's blocks and streams by tag and its drawings by object
  // name, so that each drawing query is one look-up however large the file.
  std::unordered_map<std::string, const UnitOperation*> drawn_units_;
  std::unordered_map<std::string, const Stream*> drawn_streams_;
  std::unordered_map<std::string_view, const Drawing*> drawings_;
  // Every stream's routed path, made when first asked for.
  std::shared_ptr<const StreamPaths> paths_;
  std::string last_error_;
  std::string saved_by_;
  std::vector<ReadNotice> notices_;
  void note(const Simulation& file) {
    for (const Notice& notice : file.notices) notices_.push_back({file.file, notice.place, notice.message});
  }
  typename Library::Components components_{};
  typename Library::Streams streams_{};
  typename Library::Blocks blocks_{};
  typename Library::Flowsheets sheets_{};
  typename Library::SheetConnections connections_{};
};

template <class Library>
std::optional<Simulation> LibraryReader<Library>::read(TextView file) {
  const std::string path = utf8_from_text(file);
  std::string why;
  if (!library_.ready(why)) {
    last_error_ = path + ": " + why;
    return std::nullopt;
  }
  ReadOutcome outcome = try_read_simulation(path);
  if (outcome.error) {
    last_error_ = outcome.error->what();
    return std::nullopt;
  }
  last_error_.clear();
  return std::move(outcome.simulation);
}

template <class Library>
bool LibraryReader<Library>::open_results(TextView file) {
  close_results();
  saved_by_.clear();
  notices_.clear();
  std::optional<Simulation> read_file = read(file);
  if (!read_file) return false;
  Library& library = library_;
  results_file_ = tqmapper::Text(file);
  Simulation& simulation = *read_file;
  saved_by_ = simulation.saved_by;
  note(simulation);

  detail::FiledNames<Library> names(library, simulation.names);
  components_ = library.new_components();
  for (const auto& compound : simulation.compounds) {
    const Text formula = library.text(compound.formula);
    auto component = library.add(components_, library.text(compound.name), formula);
    if (!compound.formula.empty()) library.add_result(component, library.text("Formula"), formula, library.missing());
    if (!compound.cas_number.empty())
      library.add_result(component, library.text("CAS_Number"), library.text(compound.cas_number), library.missing());
    for (const auto& constant : compound.constants)
      library.add_result(component, names.text_of(constant.key), names.value_of(constant),
                         names.optional_of(constant.unit));
  }

  streams_ = library.new_streams();
  for (auto& stream : simulation.streams) {
    auto filed = library.add(streams_, library.text(stream.tag));
    const auto file_values = [&] {
      for (const auto& value : stream.values)
        library.add_result(filed, names.text_of(value.key), names.value_of(value), names.optional_of(value.unit),
                           names.optional_of(value.component));
    };
    for (const auto& flow : stream.energy_flow)
      library.add_result(filed, names.text_of(flow.key), names.value_of(flow), names.optional_of(flow.unit),
                         library.missing());
    // The mixture first, then the stream's own values, then each phase present.
    for (const auto& phase : stream.phases) {
      const bool mixture = phase.id == 0;
      const auto name_of = [&](NameId key) -> const Text& {
        return mixture ? names.text_of(key) : names.joined(phase.name, key);
      };
      for (const auto& property : phase.properties)
        library.add_result(filed, name_of(property.key), names.value_of(property), names.optional_of(property.unit),
                           library.missing());
      for (const auto& amounts : phase.compounds)
        for (const auto& amount : amounts.amounts)
          library.add_result(filed, name_of(amount.key), names.value_of(amount), names.optional_of(amount.unit),
                             names.optional_of(amounts.compound));
      if (mixture) file_values();
    }
    if (stream.phases.empty()) file_values();
    detail::let_go_of_values(stream);
  }

  blocks_ = library.new_blocks();
  for (auto& unit : simulation.unit_operations) {
    const Text tag = library.text(unit.tag);
    auto block = library.add(blocks_, tag, library.text(""), library.text(unit.type), tag);
    for (const auto& result : unit.results)
      library.add_result(block, names.text_of(result.key), names.value_of(result), names.optional_of(result.unit),
                         names.optional_of(result.component));
    if (!unit.error_message.empty()) library.add_error(block, library.text(unit.error_message));
    if (!unit.calculated) library.add_error(block, library.text("Not calculated"));
    detail::let_go(unit.results);
  }
  results_ = detail::without_values(std::move(simulation));

  sheets_ = library.new_flowsheets();
  library.add(sheets_, library.text(utf8_from_text(kMainFlowsheet)));
  connections_ = library.new_sheet_connections();
  return true;
}

template <class Library>
void LibraryReader<Library>::close_results() {
  results_ = nullptr;
  results_file_.clear();
  components_ = {};
  streams_ = {};
  blocks_ = {};
  sheets_ = {};
  connections_ = {};
}

template <class Library>
int16_t LibraryReader<Library>::open_graphics(TextView file) {
  close_graphics();
  if (results_ && results_file_ == file) {
    graphics_ = results_;
  } else if (std::optional<Simulation> read_file = read(file)) {
    note(*read_file);
    graphics_ = detail::without_values(std::move(*read_file));
  }
  if (!graphics_) return 0;
  for (const auto& unit : graphics_->unit_operations) drawn_units_.emplace(unit.tag, &unit);
  for (const auto& stream : graphics_->streams) drawn_streams_.emplace(stream.tag, &stream);
  for (const auto& drawing : graphics_->drawings) drawings_.emplace(drawing.id, &drawing);
  return 1;
}

template <class Library>
void LibraryReader<Library>::close_graphics() {
  drawn_units_.clear();
  drawn_streams_.clear();
  drawings_.clear();
  paths_ = nullptr;
  graphics_ = nullptr;
}

template <class Library>
typename Library::Connectivity LibraryReader<Library>::connectivity(TextView block, TextView sheet) {
  if (!graphics_ || sheet != kMainFlowsheet) return {};
  const UnitOperation* unit = find_by_tag(drawn_units_, block);
  if (unit == nullptr) return {};
  const Drawing* drawing = drawing_of(unit->id);
  auto connectivity =
      library_.new_connectivity(drawing ? detail::drawing_number(*graphics_, *drawing) : 0, library_.text(unit->tag));
  for (const auto& port : unit->ports)
    library_.add_port(connectivity, library_.text(port.stream_tag),
                      library_.text(port.stream_kind == StreamKind::energy ? "ENERGY" : "MATERIAL"),
                      port.direction == PortDirection::inlet, library_.text(port.name));
  return connectivity;
}

template <class Library>
typename Library::BlockGraphic LibraryReader<Library>::block_graphic(TextView block, TextView sheet) {
  if (!graphics_ || sheet != kMainFlowsheet) return {};
  const UnitOperation* unit = find_by_tag(drawn_units_, block);
  const Drawing* drawing = unit != nullptr ? drawing_of(unit->id) : nullptr;
  if (drawing == nullptr) return {};
  BlockPlacement placement;
  placement.oid = detail::drawing_number(*graphics_, *drawing);
  placement.name = unit->tag;
  placement.symbol = drawing->object_type == "External" || drawing->object_type.empty() ? unit->type
                                                                                         : drawing->object_type;
  placement.x = static_cast<float>(drawing->position.x + drawing->width / 2);
  placement.y = static_cast<float>(drawing->position.y + drawing->height / 2);
  placement.scale = static_cast<float>(drawing->width / detail::kUsualBlockWidth);
  // A vertical flip is a horizontal one turned half round.
  double rotation = drawing->rotation;
  bool reflected = drawing->flipped_horizontally;
  if (drawing->flipped_vertically) {
    rotation += 180.0;
    reflected = !reflected;
  }
  placement.rotation = static_cast<float>(std::fmod(rotation, 360.0));
  placement.reflected = reflected;
  placement.label_x = static_cast<float>(drawing->label.anchor.x);
  placement.label_y = static_cast<float>(drawing->label.anchor.y);
  return library_.new_block_graphic(placement);
}

template <class Library>
typename Library::StreamGraphic LibraryReader<Library>::stream_graphic(TextView stream_tag, TextView sheet) {
  if (!graphics_ || sheet != kMainFlowsheet) return {};
  const Stream* stream = find_by_tag(drawn_streams_, stream_tag);
  const Drawing* drawing = stream != nullptr ? drawing_of(stream->id) : nullptr;
  if (drawing == nullptr || !detail::is_stream_drawing(*drawing)) return {};
  StreamPlacement placement;
  placement.oid = detail::drawing_number(*graphics_, *drawing);
  placement.name = stream->tag;
  if (!paths_) paths_ = std::make_shared<const StreamPaths>(stream_paths(*graphics_));
  if (const auto path = paths_->by_id.find(drawing->id); path != paths_->by_id.end())
    for (const Point& point : path->second)
      placement.points.emplace_back(static_cast<float>(point.x), static_cast<float>(point.y));
  placement.label_x = static_cast<float>(drawing->label.anchor.x);
  placement.label_y = static_cast<float>(drawing->label.anchor.y);
  return library_.new_stream_graphic(placement);
}

}  // namespace tqmapper::dwsim
