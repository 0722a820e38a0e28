/*
 * Connects the reader logic of LibraryReader to the core's Mapper classes and offers it as an
 * ITQMapperReader. CoreLibrary is the policy object: LibraryReader reads and files a simulation,
 * and calls CoreLibrary to create and fill the Mapper objects. DwsimReader holds no state but its
 * LibraryReader and passes queries on to it, turning UTF-8 messages into Text. Results and
 * graphics are opened and closed separately, and queries made before the matching open or after
 * its close give empty texts or references.
 */
#include "dwsim/dwsim_reader.h"

#include "dwsim/library_reader.h"
#include "topology/connectivity.h"

namespace tqmapper::dwsim {

// The library's classes as the core has them.
struct CoreLibrary {
  using Text = tqmapper::Text;
  using Optional = Variant;
  using Object = ObjectRef;
  using Components = Ref<MapperComponents>;
  using Streams = Ref<MapperStreams>;
  using Blocks = Ref<MapperBlocks>;
  using Flowsheets = Ref<MapperFlowsheets>;
  using SheetConnections = Ref<MapperSheetConnections>;
  using Connectivity = Ref<MapperConnectivity>;
  using BlockGraphic = Ref<MapperBlockGraphic>;
  using StreamGraphic = Ref<MapperStreamGraphic>;

  Text text(std::string_view utf8) { return text_from_utf8(utf8); }
  // Widens byte by byte without decoding, so it is right for ASCII alone; LibraryReader uses it
  // for number texts such as "253" or "-Infinity". Assigning to the caller's text lets one buffer
  // serve value after value.
  void ascii(std::string_view text, Text& into) { into.assign(text.begin(), text.end()); }
  Text joined(const Text& prefix, const Text& key) { return prefix + u"." + key; }
  Optional optional(const Text& text) { return Variant(text); }
  Optional missing() { return Variant::missing(); }
  // These objects are made in the process itself, so nothing has to be checked before an open and
  // the reason stays unset.
  bool ready(std::string&) { return true; }

  Components new_components() { return make<MapperComponents>(); }
  Streams new_streams() { return make<MapperStreams>(); }
  Blocks new_blocks() { return make<MapperBlocks>(); }
  Flowsheets new_flowsheets() { return make<MapperFlowsheets>(); }
  SheetConnections new_sheet_connections() { return make<MapperSheetConnections>(); }

  Ref<MapperComponent> add(const Components& components, const Text& id, const Text& alias) {
    return components->Add(id, alias);
  }
  Ref<MapperStream> add(const Streams& streams, const Text& id) { return streams->Add(id); }
  // LibraryReader passes an empty sub_id and the block's tag as both id and display_name.
  Ref<MapperBlock> add(const Blocks& blocks, const Text& id, const Text& sub_id, const Text& type,
                       const Text& display_name) {
    return blocks->Add(id, sub_id, type, display_name);
  }
  void add(const Flowsheets& sheets, const Text& id) { sheets->Add(id); }
  void add_result(const Ref<MapperComponent>& component, const Text& name, const Text& value, const Variant& unit) {
    component->Add(name, value, unit);
  }
  // Serves streams and blocks, whose results also name a component; a compound's own results take
  // the four-argument overload above.
  template <class Item>
  void add_result(const Ref<Item>& item, const Text& name, const Text& value, const Variant& unit,
                  const Variant& component) {
    item->Add(name, value, unit, component);
  }
  void add_error(const Ref<MapperBlock>& block, const Text& error) { block->AddError(error); }

  Object component_results(const Components& components, TextView id) {
    auto component = components->Item(Variant(Text(id)));
    return component ? component->Results() : nullptr;
  }
  // The look-up's result is cast to the stream class first; an empty reference gives an empty
  // object instead of a call through it.
  Object stream_results(const Streams& streams, TextView id) {
    auto stream = ref_cast<MapperStream>(streams->Item(Variant(Text(id))));
    return stream ? stream->Results() : nullptr;
  }
  Object block_results(const Blocks& blocks, TextView id) {
    auto block = ref_cast<MapperBlock>(blocks->Item(Variant(Text(id))));
    return block ? block->Results() : nullptr;
  }

  // oid is the drawing's place in the file counted from 1, or 0 for a block that has no drawing.
  Connectivity new_connectivity(int32_t oid, const Text& block_name) {
    auto connectivity = make<MapperConnectivity>();
    connectivity->OID(oid);
    connectivity->BlockName(block_name);
    return connectivity;
  }
  void add_port(const Connectivity& connectivity, const Text& stream, const Text& type, bool inlet,
                const Text& port) {
    connectivity->Add(stream, type, Bool16::of(inlet), port);
  }
  // The placement arrives fully worked out: a box at x 100 and 80 wide comes as x 140, scale 2. A
  // vertical flip alone at 270 degrees comes as reflected with rotation 90, since 450 wraps at
  // 360.
  BlockGraphic new_block_graphic(const BlockPlacement& placement) {
    auto graphic = make<MapperBlockGraphic>();
    graphic->OID(placement.oid);
    graphic->Name(text(placement.name));
    graphic->Symbol(text(placement.symbol));
    graphic->X(placement.x);
    graphic->Y(placement.y);
    graphic->ScaleFactor(placement.scale);
    graphic->Rotate(placement.rotation);
    graphic->Reflect(Bool16::of(placement.reflected));
    graphic->LabelX(placement.label_x);
    graphic->LabelY(placement.label_y);
    return graphic;
  }
  StreamGraphic new_stream_graphic(const StreamPlacement& placement) {
    auto graphic = make<MapperStreamGraphic>();
    graphic->OID(placement.oid);
    graphic->Name(text(placement.name));
    // Point order is the line's direction, so it must be kept. A stream without a routed path adds
    // no points but still gets its name and label.
    for (const auto& [x, y] : placement.points) graphic->Add(x, y);
    graphic->LabelX(placement.label_x);
    graphic->LabelY(placement.label_y);
    return graphic;
  }
};

DwsimReader::DwsimReader() : reader_(std::make_unique<LibraryReader<CoreLibrary>>()) {}
// Defined here because unique_ptr needs the complete LibraryReader to delete it, and the header
// only declares that template.
DwsimReader::~DwsimReader() = default;

// Results already open are closed first, so a failed open leaves none behind. An open graphics
// file is not touched.
Bool16 DwsimReader::OpenResultsFile(const Text& strFileName, const Text& /*strRegistryPath*/) {
  return Bool16::of(reader_->open_results(strFileName));
}

// True even when nothing was open. Graphics sharing the same model keep it alive.
Bool16 DwsimReader::CloseResultsFile() {
  reader_->close_results();
  return kTrue16;
}

Text DwsimReader::RunName() { return reader_->run_name(); }
Text DwsimReader::RunDate() { return reader_->run_date(); }
Text DwsimReader::RunDescription() { return reader_->run_description(); }
ObjectRef DwsimReader::FlowsheetIDs() { return reader_->flowsheets(); }
ObjectRef DwsimReader::SheetConnections() { return reader_->sheet_connections(); }
ObjectRef DwsimReader::StreamIDs() { return reader_->streams(); }
ObjectRef DwsimReader::BlockIDs() { return reader_->blocks(); }
ObjectRef DwsimReader::ComponentIDs() { return reader_->components(); }
ObjectRef DwsimReader::ComponentResults(const Text& strComponentID) { return reader_->component_results(strComponentID); }
ObjectRef DwsimReader::StreamResults(const Text& strStreamID) { return reader_->stream_results(strStreamID); }
// The tag alone finds the block, so the sub-block and type are ignored.
ObjectRef DwsimReader::BlockResults(const Text& strBlockID, const Text& /*strSubBlockID*/,
                                    const Text& /*strBlockType*/) {
  return reader_->block_results(strBlockID);
}

// The results' model is reused only while they are open and the name matches character for
// character; another spelling of the same path is read again.
int16_t DwsimReader::OpenGraphicsFile(const Text& strFileName) { return reader_->open_graphics(strFileName); }

Bool16 DwsimReader::CloseGraphicsFile() {
  reader_->close_graphics();
  return kTrue16;
}

// Any sheet name but exactly "Main" gives an empty reference. Unlike BlockGraphic, a block without
// a drawing is still answered.
ObjectRef DwsimReader::Connectivity(const Text& strBlockID, const Text& /*strBlockType*/,
                                    const Text& strFlowsheetName) {
  return reader_->connectivity(strBlockID, strFlowsheetName);
}

Ref<MapperBlockGraphic> DwsimReader::BlockGraphic(const Text& strBlockID, const Text& /*strBlockType*/,
                                                  const Text& strFlowsheetName) {
  return reader_->block_graphic(strBlockID, strFlowsheetName);
}

// The first call that finds a drawn stream routes all lines, so it costs more; the paths are then
// kept until the graphics are closed.
Ref<MapperStreamGraphic> DwsimReader::StreamGraphic(const Text& strStreamID, const Text& strFlowsheetName) {
  return reader_->stream_graphic(strStreamID, strFlowsheetName);
}

// A successful read clears the message, but closing a file, or opening graphics that reuse the
// results' model, leaves it as it was.
Text DwsimReader::LastError() const { return text_from_utf8(reader_->last_error()); }
Text DwsimReader::SavedBy() const { return text_from_utf8(reader_->saved_by()); }
std::vector<DwsimReader::ReadNotice> DwsimReader::Notices() const {
  std::vector<ReadNotice> notices;
  for (const auto& notice : reader_->notices())
    notices.push_back({text_from_utf8(notice.file), text_from_utf8(notice.place), text_from_utf8(notice.message)});
  return notices;
}

}  // namespace tqmapper::dwsim
