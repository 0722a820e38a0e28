#pragma once
// ITQMapperReader: the contract between a simulator-specific reader and a
// consumer. A reader derives from this class and overrides the members it
// supports; a consumer holds the reader as a Ref<ITQMapperReader> and knows
// nothing else of it. Every member of the class itself leaves its arguments
// alone and returns the default of its result type (false, 0, 0.0, "", none),
// so a reader that leaves a member out answers it that way.
//
// The class holds no data, and nobody makes an object of the class itself: its
// constructor is open to readers alone.
//
// Every argument is a Text that the member reads and never writes. Which class
// the members returning an ObjectRef hand back, what the open and close members'
// results mean and which calls may come outside an open/close pair is agreed
// between readers and consumers; a consumer must allow for none.

#include "core/object.h"
#include "core/text.h"
#include "core/variant.h"
#include "graphics/block_graphic.h"
#include "graphics/stream_graphic.h"

namespace tqmapper {

class ITQMapperReader : public Object {
 public:
  const char* class_name() const noexcept override { return "ITQMapperReader"; }

  // The results file, and the run and results read from it.
  virtual Bool16 OpenResultsFile(const Text& strFileName, const Text& strRegistryPath);
  virtual Bool16 CloseResultsFile();
  virtual Text RunName();
  virtual Text RunDate();  // as text, not a date value
  virtual Text RunDescription();
  virtual double ScaleFactor();  // unrelated to a block graphic's ScaleFactor
  virtual ObjectRef FlowsheetIDs();
  virtual ObjectRef SheetConnections();
  virtual ObjectRef StreamIDs();
  virtual ObjectRef BlockIDs();
  virtual ObjectRef ComponentIDs();
  virtual ObjectRef ComponentResults(const Text& strComponentID);
  virtual ObjectRef StreamResults(const Text& strStreamID);
  virtual ObjectRef BlockResults(const Text& strBlockID, const Text& strSubBlockID, const Text& strBlockType);

  // The graphics file, and the connectivity and drawing read from it.
  virtual int16_t OpenGraphicsFile(const Text& strFileName);  // an Int16, unlike the other three
  virtual Bool16 CloseGraphicsFile();
  virtual ObjectRef Connectivity(const Text& strBlockID, const Text& strBlockType, const Text& strFlowsheetName);
  virtual Ref<MapperBlockGraphic> BlockGraphic(const Text& strBlockID, const Text& strBlockType,
                                               const Text& strFlowsheetName);
  virtual Ref<MapperStreamGraphic> StreamGraphic(const Text& strStreamID, const Text& strFlowsheetName);

 protected:
  ITQMapperReader() = default;
};

}  // namespace tqmapper
