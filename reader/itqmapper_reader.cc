/*
 * Supplies the fallback answers of the reader interface, as fixed values that depend on neither
 * arguments nor state. Virtual dispatch brings a call here member by member, so a reader may
 * override an open member and still have its close member answered here. No order of calls matters
 * to these bodies.
 */
#include "reader/itqmapper_reader.h"

namespace tqmapper {

// The class's own members: what a reader answers for a member it does not override.

Bool16 ITQMapperReader::OpenResultsFile(const Text& /*strFileName*/, const Text& /*strRegistryPath*/) {
  return kFalse16;
}
Bool16 ITQMapperReader::CloseResultsFile() { return kFalse16; }
// An empty text is all a consumer sees, so a run without a name and a reader without this member
// look the same.
Text ITQMapperReader::RunName() { return Text(); }
Text ITQMapperReader::RunDate() { return Text(); }
Text ITQMapperReader::RunDescription() { return Text(); }
double ITQMapperReader::ScaleFactor() { return 0.0; }
// nullptr becomes a reference that holds no object, not an empty list, so a consumer must test it
// before use.
ObjectRef ITQMapperReader::FlowsheetIDs() { return nullptr; }
ObjectRef ITQMapperReader::SheetConnections() { return nullptr; }
ObjectRef ITQMapperReader::StreamIDs() { return nullptr; }
ObjectRef ITQMapperReader::BlockIDs() { return nullptr; }
ObjectRef ITQMapperReader::ComponentIDs() { return nullptr; }
ObjectRef ITQMapperReader::ComponentResults(const Text& /*strComponentID*/) { return nullptr; }
ObjectRef ITQMapperReader::StreamResults(const Text& /*strStreamID*/) { return nullptr; }
ObjectRef ITQMapperReader::BlockResults(const Text& /*strBlockID*/, const Text& /*strSubBlockID*/,
                                        const Text& /*strBlockType*/) {
  return nullptr;
}
int16_t ITQMapperReader::OpenGraphicsFile(const Text& /*strFileName*/) { return 0; }
Bool16 ITQMapperReader::CloseGraphicsFile() { return kFalse16; }
ObjectRef ITQMapperReader::Connectivity(const Text& /*strBlockID*/, const Text& /*strBlockType*/,
                                        const Text& /*strFlowsheetName*/) {
  return nullptr;
}
Ref<MapperBlockGraphic> ITQMapperReader::BlockGraphic(const Text& /*strBlockID*/, const Text& /*strBlockType*/,
                                                      const Text& /*strFlowsheetName*/) {
  return nullptr;
}
Ref<MapperStreamGraphic> ITQMapperReader::StreamGraphic(const Text& /*strStreamID*/,
                                                        const Text& /*strFlowsheetName*/) {
  return nullptr;
}

}  // namespace tqmapper
