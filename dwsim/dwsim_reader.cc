#include "dwsim/dwsim_reader.h"

#include <charconv>
#include <cmath>

#include "core/text.h"
#include "dwsim/read_simulation.h"
#include "dwsim/stream_path.h"
#include "topology/connectivity.h"

namespace tqmapper::dwsim {
namespace {

constexpr double kUsualBlockWidth = 40.0;

Text text(const std::string& utf8) { return text_from_utf8(utf8); }

// The shortest text that reads back as the same double; DWSIM's spellings for
// the values that are not numbers.
Text number_text(double value) {
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value > 0 ? u"Infinity" : u"-Infinity";
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return text(std::string(buffer, error == std::errc() ? end : buffer));
}

Variant unit_of(const Quantity& quantity) {
  return quantity.unit.empty() ? Variant::missing() : Variant(text(quantity.unit));
}

Text value_of(const Quantity& quantity) { return quantity.is_text ? text(quantity.text) : number_text(quantity.value); }

Variant component_of(const Quantity& quantity) {
  return quantity.component.empty() ? Variant::missing() : Variant(text(quantity.component));
}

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
  std::optional<Simulation> read_file = read(strFileName);
  if (!read_file) return kFalse16;
  results_file_ = strFileName;
  Simulation& simulation = *read_file;

  components_ = make<MapperComponents>();
  for (const auto& compound : simulation.compounds) {
    auto component = components_->Add(text(compound.name), text(compound.formula));
    if (!compound.formula.empty()) component->Add(u"Formula", text(compound.formula));
    if (!compound.cas_number.empty()) component->Add(u"CAS_Number", text(compound.cas_number));
    for (const auto& constant : compound.constants)
      component->Add(text(constant.key), number_text(constant.value), unit_of(constant));
  }

  streams_ = make<MapperStreams>();
  for (auto& stream : simulation.streams) {
    auto filed = streams_->Add(text(stream.tag));
    for (const auto& flow : stream.energy_flow) filed->Add(text(flow.key), number_text(flow.value), unit_of(flow));
    // The mixture first, then the stream's own values, then each phase present.
    for (const auto& phase : stream.phases) {
      const std::string prefix = phase.id == 0 ? std::string() : phase.name + ".";
      for (const auto& property : phase.properties)
        filed->Add(text(prefix + property.key), number_text(property.value), unit_of(property));
      for (const auto& amounts : phase.compounds)
        for (const auto& amount : amounts.amounts)
          filed->Add(text(prefix + amount.key), number_text(amount.value), unit_of(amount),
                     Variant(text(amounts.compound)));
      if (phase.id == 0)
        for (const auto& value : stream.values)
          filed->Add(text(value.key), value_of(value), unit_of(value), component_of(value));
    }
    if (stream.phases.empty())
      for (const auto& value : stream.values)
        filed->Add(text(value.key), value_of(value), unit_of(value), component_of(value));
    let_go_of_values(stream);
  }

  blocks_ = make<MapperBlocks>();
  for (auto& unit : simulation.unit_operations) {
    const Text tag = text(unit.tag);
    auto block = blocks_->Add(tag, u"", text(unit.type), tag);
    for (const auto& result : unit.results)
      block->Add(text(result.key), value_of(result), unit_of(result), component_of(result));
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
