#pragma once
// DwsimReader: an ITQMapperReader over DWSIM saved flowsheets (.dwxmz, .dwxml).
//
// One file is one run with one flowsheet, "Main", and no sheet connections.
// Streams and blocks are identified by their unique tags (see unique_tags.h);
// components by DWSIM's compound names.
//
// Results carry DWSIM's element names and SI units. A stream's mixture values
// are filed under the name alone ("temperature"), a phase's under
// "<phase>.<name>" ("Vapor.temperature"), per-compound amounts under the same
// names with the compound as component. A block's error message, and "Not
// calculated" for a block DWSIM has not calculated, go to its error tally.
//
// Graphics keep DWSIM's flowsheet units (y downwards). A block graphic sits at
// the centre of DWSIM's box, its symbol DWSIM's object type (the unit
// operation's class for external ones), its ScaleFactor the box width over 40,
// DWSIM's usual block width; a vertical flip becomes a reflection turned by
// 180 degrees. A stream graphic's path runs from the upstream block's outlet
// through the stream to the downstream block's inlet; all lines of the file
// are routed together on the first StreamGraphic (see stream_path.h).

#include <memory>
#include <vector>

#include "reader/itqmapper_reader.h"
#include "results/block.h"
#include "results/component.h"
#include "results/stream.h"
#include "topology/flowsheets.h"
#include "topology/sheet_connection.h"

namespace tqmapper::dwsim {

// The reader's work, shared with the Windows build (library_reader.h).
struct CoreLibrary;
template <class Library>
class LibraryReader;

class DwsimReader final : public ITQMapperReader {
 public:
  DwsimReader();
  ~DwsimReader() override;
  const char* class_name() const noexcept override { return "DwsimReader"; }

  // False, with LastError() telling why, for a file that cannot be read.
  Bool16 OpenResultsFile(const Text& strFileName, const Text& strRegistryPath) override;
  Bool16 CloseResultsFile() override;
  Text RunName() override;
  Text RunDate() override;
  Text RunDescription() override;
  double ScaleFactor() override { return 1.0; }
  ObjectRef FlowsheetIDs() override;
  ObjectRef SheetConnections() override;
  ObjectRef StreamIDs() override;
  ObjectRef BlockIDs() override;
  ObjectRef ComponentIDs() override;
  ObjectRef ComponentResults(const Text& strComponentID) override;
  ObjectRef StreamResults(const Text& strStreamID) override;
  ObjectRef BlockResults(const Text& strBlockID, const Text& strSubBlockID, const Text& strBlockType) override;

  // 1 when the file was read (the results file's own reading is reused when
  // it is the same file), 0 otherwise.
  int16_t OpenGraphicsFile(const Text& strFileName) override;
  Bool16 CloseGraphicsFile() override;
  ObjectRef Connectivity(const Text& strBlockID, const Text& strBlockType, const Text& strFlowsheetName) override;
  Ref<MapperBlockGraphic> BlockGraphic(const Text& strBlockID, const Text& strBlockType,
                                       const Text& strFlowsheetName) override;
  Ref<MapperStreamGraphic> StreamGraphic(const Text& strStreamID, const Text& strFlowsheetName) override;

  // The message of the last open that failed: file, place and fault.
  Text LastError() const;
  // The program that saved the results file last opened, with its version
  // ("DWSIM 10.2.0.0"), kept when the file is closed; "" when the file does
  // not say or none was opened.
  Text SavedBy() const;
  // What the files opened since the last OpenResultsFile were read despite
  // (a tag made unique, an entry DWSIM would skip and the reader skipped, an
  // older file's names renamed), kept once they are closed: the results
  // file's, then the graphics file's when it is another.
  struct ReadNotice {
    Text file;
    Text place;  // an element path, with its line
    Text message;
  };
  std::vector<ReadNotice> Notices() const;

  static constexpr const char16_t* kFlowsheet = u"Main";

 private:
  std::unique_ptr<LibraryReader<CoreLibrary>> reader_;
};

}  // namespace tqmapper::dwsim
