#include "dwsim/dwsim_reader.h"

#include <charconv>
#include <cmath>

#include "core/text.h"
#include "dwsim/name_pair_map.h"
#include "dwsim/read_simulation.h"
#include "dwsim/stream_path.h"
#include "topology/connectivity.h"

namespace tqmapper::dwsim {
namespace {

constexpr double kUsualBlockWidth = 40.0;

Text text(const std::string& utf8) { return text_from_utf8(utf8); }

// The shortest text that reads back as the same double, in `into`; DWSIM's
// spellings for the values that are not numbers.
void number_text(double value, Text& into) {
  if (std::isnan(value)) into = u"NaN";
  else if (std::isinf(value)) into = value > 0 ? u"Infinity" : u"-Infinity";
  else {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    into.assign(buffer, error == std::errc() ? end : buffer);  // ASCII, widened unit by unit
  }
}

// The library's texts for a file's names, each converted once however many
// values carry it, and the values' own texts made in one buffer.
class FiledNames {
 public:
  explicit FiledNames(const Names& names) {
    texts_.reserve(names.size());
    variants_.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      texts_.push_back(text_from_utf8(names[NameId{static_cast<uint32_t>(i)}]));
      variants_.push_back(i == 0 ? Variant::missing() : Variant(texts_.back()));
    }
  }

  const Text& text_of(NameId id) const { return texts_[static_cast<uint32_t>(id)]; }
  // Missing for kNoName: a unit or component that is not there.
  const Variant& variant_of(NameId id) const { return variants_[static_cast<uint32_t>(id)]; }
  // "<prefix>.<key>", a phase's value.
  const Text& joined(NameId prefix, NameId key) {
    return joined_.get(prefix, key, [&] { return text_of(prefix) + u"." + text_of(key); });
  }
  // A setting's text, or the number's shortest text; valid until the next call.
  const Text& value_of(const Quantity& quantity) {
    if (quantity.is_text()) return text_of(quantity.text);
    number_text(quantity.value, value_);
    return value_;
  }

 private:
  std::vector<Text> texts_;
  std::vector<Variant> variants_;
  NamePairMap<Text> joined_;
  Text value_;
};

bool is_stream_drawing(const Drawing& drawing) {
  return drawing.object_type == "MaterialStream" || drawing.object_type == "EnergyStream";
}

template <typename Item>
const Item* find_by_tag(const std::unordered_map<std::string, const Item*>& items, const Text& tag) {
  const auto found = items.find(utf8_from_text(tag));
  return found == items.end() ? nullptr : found->second;
}

// The drawing's number: its place among the file's graphic objects, from 1.
int32_t drawing_number(const Simulation& simulation, const Drawing& drawing) {
  return static_cast<int32_t>(&drawing - simulation.drawings.data()) + 1;
}

// The drawing queries need the objects, their ports and drawings, not their
// values: once filed (or for a graphics file of its own) those are let go, so
// that the library's results take the memory the model's values had.
template <typename Values>
void let_go(Values& values) {
  Values().swap(values);
}

void let_go_of_values(Stream& stream) {
  let_go(stream.phases);
  let_go(stream.values);
  let_go(stream.energy_flow);
}

std::shared_ptr<const Simulation> without_values(Simulation simulation) {
  for (auto& stream : simulation.streams) let_go_of_values(stream);
  for (auto& unit : simulation.unit_operations) let_go(unit.results);
  return std::make_shared<const Simulation>(std::move(simulation));
}

}  // namespace

std::optional<Simulation> DwsimReader::read(const Text& file) {
  ReadOutcome outcome = try_read_simulation(utf8_from_text(file));
  if (outcome.error) {
    last_error_ = text(outcome.error->what());
    return std::nullopt;
  }
  last_error_.clear();
  return std::move(outcome.simulation);
}

Bool16 DwsimReader::OpenResultsFile(const Text& strFileName, const Text& /*strRegistryPath*/) {
  CloseResultsFile();
  saved_by_.clear();
  std::optional<Simulation> read_file = read(strFileName);
  if (!read_file) return kFalse16;
  results_file_ = strFileName;
  Simulation& simulation = *read_file;
  saved_by_ = text(simulation.saved_by);

  FiledNames names(simulation.names);
  components_ = make<MapperComponents>();
  for (const auto& compound : simulation.compounds) {
    auto component = components_->Add(text(compound.name), text(compound.formula));
    if (!compound.formula.empty()) component->Add(u"Formula", text(compound.formula));
    if (!compound.cas_number.empty()) component->Add(u"CAS_Number", text(compound.cas_number));
    for (const auto& constant : compound.constants)
      component->Add(names.text_of(constant.key), names.value_of(constant), names.variant_of(constant.unit));
  }

  streams_ = make<MapperStreams>();
  for (auto& stream : simulation.streams) {
    auto filed = streams_->Add(text(stream.tag));
    const auto file_values = [&] {
      for (const auto& value : stream.values)
        filed->Add(names.text_of(value.key), names.value_of(value), names.variant_of(value.unit),
                   names.variant_of(value.component));
    };
    for (const auto& flow : stream.energy_flow)
      filed->Add(names.text_of(flow.key), names.value_of(flow), names.variant_of(flow.unit));
    // The mixture first, then the stream's own values, then each phase present.
    for (const auto& phase : stream.phases) {
      const bool mixture = phase.id == 0;
      const auto name_of = [&](NameId key) -> const Text& {
        return mixture ? names.text_of(key) : names.joined(phase.name, key);
      };
      for (const auto& property : phase.properties)
        filed->Add(name_of(property.key), names.value_of(property), names.variant_of(property.unit));
      for (const auto& amounts : phase.compounds)
        for (const auto& amount : amounts.amounts)
          filed->Add(name_of(amount.key), names.value_of(amount), names.variant_of(amount.unit),
                     names.variant_of(amounts.compound));
      if (mixture) file_values();
    }
    if (stream.phases.empty()) file_values();
    let_go_of_values(stream);
  }

  blocks_ = make<MapperBlocks>();
  for (auto& unit : simulation.unit_operations) {
    const Text tag = text(unit.tag);
    auto block = blocks_->Add(tag, u"", text(unit.type), tag);
    for (const auto& result : unit.results)
      block->Add(names.text_of(result.key), names.value_of(result), names.variant_of(result.unit),
                 names.variant_of(result.component));
    if (!unit.error_message.empty()) block->AddError(text(unit.error_message));
    if (!unit.calculated) block->AddError(u"Not calculated");
    let_go(unit.results);
  }
  results_ = without_values(std::move(simulation));

  sheets_ = make<MapperFlowsheets>();
  sheets_->Add(kFlowsheet);
  connections_ = make<MapperSheetConnections>();
  return kTrue16;
}

Bool16 DwsimReader::CloseResultsFile() {
  results_ = nullptr;
  results_file_.clear();
  components_ = nullptr;
  streams_ = nullptr;
  blocks_ = nullptr;
  sheets_ = nullptr;
  connections_ = nullptr;
  return kTrue16;
}

Text DwsimReader::RunName() { return results_ ? text(results_->name) : Text(); }
Text DwsimReader::RunDate() { return results_ ? text(results_->saved_on) : Text(); }
Text DwsimReader::RunDescription() { return results_ ? text(results_->description) : Text(); }
ObjectRef DwsimReader::FlowsheetIDs() { return sheets_; }
ObjectRef DwsimReader::SheetConnections() { return connections_; }
ObjectRef DwsimReader::StreamIDs() { return streams_; }
ObjectRef DwsimReader::BlockIDs() { return blocks_; }
ObjectRef DwsimReader::ComponentIDs() { return components_; }

ObjectRef DwsimReader::ComponentResults(const Text& strComponentID) {
  auto component = components_ ? components_->Item(Variant(strComponentID)) : nullptr;
  return component ? component->Results() : nullptr;
}

ObjectRef DwsimReader::StreamResults(const Text& strStreamID) {
  auto stream = streams_ ? ref_cast<MapperStream>(streams_->Item(Variant(strStreamID))) : nullptr;
  return stream ? stream->Results() : nullptr;
}

ObjectRef DwsimReader::BlockResults(const Text& strBlockID, const Text& /*strSubBlockID*/,
                                    const Text& /*strBlockType*/) {
  auto block = blocks_ ? ref_cast<MapperBlock>(blocks_->Item(Variant(strBlockID))) : nullptr;
  return block ? block->Results() : nullptr;
}

int16_t DwsimReader::OpenGraphicsFile(const Text& strFileName) {
  CloseGraphicsFile();
  if (results_ && strFileName == results_file_) graphics_ = results_;
  else if (std::optional<Simulation> read_file = read(strFileName)) graphics_ = without_values(std::move(*read_file));
  if (!graphics_) return 0;
  for (const auto& unit : graphics_->unit_operations) drawn_units_.emplace(unit.tag, &unit);
  for (const auto& stream : graphics_->streams) drawn_streams_.emplace(stream.tag, &stream);
  for (const auto& drawing : graphics_->drawings) drawings_.emplace(drawing.id, &drawing);
  return 1;
}

const Drawing* DwsimReader::drawing_of(const std::string& id) const {
  const auto found = drawings_.find(id);
  return found == drawings_.end() ? nullptr : found->second;
}

Bool16 DwsimReader::CloseGraphicsFile() {
  drawn_units_.clear();
  drawn_streams_.clear();
  drawings_.clear();
  paths_ = nullptr;
  graphics_ = nullptr;
  return kTrue16;
}

ObjectRef DwsimReader::Connectivity(const Text& strBlockID, const Text& /*strBlockType*/,
                                    const Text& strFlowsheetName) {
  if (!graphics_ || strFlowsheetName != kFlowsheet) return nullptr;
  const UnitOperation* unit = find_by_tag(drawn_units_, strBlockID);
  if (unit == nullptr) return nullptr;
  auto connectivity = make<MapperConnectivity>();
  if (const Drawing* drawing = drawing_of(unit->id))
    connectivity->OID(drawing_number(*graphics_, *drawing));
  connectivity->BlockName(text(unit->tag));
  for (const auto& port : unit->ports)
    connectivity->Add(text(port.stream_tag), port.stream_kind == StreamKind::energy ? u"ENERGY" : u"MATERIAL",
                      Bool16::of(port.direction == PortDirection::inlet), text(port.name));
  return connectivity;
}

Ref<MapperBlockGraphic> DwsimReader::BlockGraphic(const Text& strBlockID, const Text& /*strBlockType*/,
                                                  const Text& strFlowsheetName) {
  if (!graphics_ || strFlowsheetName != kFlowsheet) return nullptr;
  const UnitOperation* unit = find_by_tag(drawn_units_, strBlockID);
  const Drawing* drawing = unit != nullptr ? drawing_of(unit->id) : nullptr;
  if (drawing == nullptr) return nullptr;
  auto graphic = make<MapperBlockGraphic>();
  graphic->OID(drawing_number(*graphics_, *drawing));
  graphic->Name(text(unit->tag));
  graphic->Symbol(text(drawing->object_type == "External" || drawing->object_type.empty() ? unit->type
                                                                                          : drawing->object_type));
  graphic->X(static_cast<float>(drawing->position.x + drawing->width / 2));
  graphic->Y(static_cast<float>(drawing->position.y + drawing->height / 2));
  graphic->ScaleFactor(static_cast<float>(drawing->width / kUsualBlockWidth));
  // A vertical flip is a horizontal one turned half round.
  double rotation = drawing->rotation;
  bool reflected = drawing->flipped_horizontally;
  if (drawing->flipped_vertically) {
    rotation += 180.0;
    reflected = !reflected;
  }
  graphic->Rotate(static_cast<float>(std::fmod(rotation, 360.0)));
  graphic->Reflect(Bool16::of(reflected));
  graphic->LabelX(static_cast<float>(drawing->label.anchor.x));
  graphic->LabelY(static_cast<float>(drawing->label.anchor.y));
  return graphic;
}

Ref<MapperStreamGraphic> DwsimReader::StreamGraphic(const Text& strStreamID, const Text& strFlowsheetName) {
  if (!graphics_ || strFlowsheetName != kFlowsheet) return nullptr;
  const Stream* stream = find_by_tag(drawn_streams_, strStreamID);
  const Drawing* drawing = stream != nullptr ? drawing_of(stream->id) : nullptr;
  if (drawing == nullptr || !is_stream_drawing(*drawing)) return nullptr;
  auto graphic = make<MapperStreamGraphic>();
  graphic->OID(drawing_number(*graphics_, *drawing));
  graphic->Name(text(stream->tag));
  if (!paths_) paths_ = std::make_shared<const StreamPaths>(stream_paths(*graphics_));
  if (const auto path = paths_->by_id.find(drawing->id); path != paths_->by_id.end())
    for (const Point& point : path->second) graphic->Add(static_cast<float>(point.x), static_cast<float>(point.y));
  graphic->LabelX(static_cast<float>(drawing->label.anchor.x));
  graphic->LabelY(static_cast<float>(drawing->label.anchor.y));
  return graphic;
}

}  // namespace tqmapper::dwsim
