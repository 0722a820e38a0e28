#pragma once
// Readers written in Python. A subclass of tqmapper.Reader defines the members
// of ITQMapperReader it supports, under their names in the reader's member
// table; PythonReader is the library object that stands for it, forwarding each
// of the nineteen members to the Python object's method of that name, the
// arguments as str and the result converted to the member's declared type. A
// member the Python class does not define answers as the interface class does
// (the default of its result type). A Python exception ends the member as a
// failure: an AutomationError with its status, any other with 0x80004005.
//
// The library object holds the Python object. The reverse, a cycle (a reader
// holding a list that holds the reader), is Python's garbage collector's to
// break: the proxies tell it which readers they own (owned_readers.h). The
// same Python reader gives the same library object while one lives, and that
// object reaches Python again as the Python reader itself.

#include "module_state.h"
#include "reader/itqmapper_reader.h"

namespace tqmapper::python {

class PythonReader final : public ITQMapperReader {
 public:
  explicit PythonReader(PyObject* implementation);
  ~PythonReader() override;

  PyObject* implementation() const noexcept { return implementation_; }

  Bool16 OpenResultsFile(const Text& strFileName, const Text& strRegistryPath) override;
  Bool16 CloseResultsFile() override;
  Text RunName() override;
  Text RunDate() override;
  Text RunDescription() override;
  double ScaleFactor() override;
  ObjectRef FlowsheetIDs() override;
  ObjectRef SheetConnections() override;
  ObjectRef StreamIDs() override;
  ObjectRef BlockIDs() override;
  ObjectRef ComponentIDs() override;
  ObjectRef ComponentResults(const Text& strComponentID) override;
  ObjectRef StreamResults(const Text& strStreamID) override;
  ObjectRef BlockResults(const Text& strBlockID, const Text& strSubBlockID, const Text& strBlockType) override;
  int16_t OpenGraphicsFile(const Text& strFileName) override;
  Bool16 CloseGraphicsFile() override;
  ObjectRef Connectivity(const Text& strBlockID, const Text& strBlockType, const Text& strFlowsheetName) override;
  Ref<MapperBlockGraphic> BlockGraphic(const Text& strBlockID, const Text& strBlockType,
                                       const Text& strFlowsheetName) override;
  Ref<MapperStreamGraphic> StreamGraphic(const Text& strStreamID, const Text& strFlowsheetName) override;

 private:
  // Calls the Python method named as the reader table's member `name`, with
  // the texts as arguments; Empty when the Python class lacks it. Throws the
  // member's failure.
  Variant forward(const char* name, std::initializer_list<const Text*> arguments);

  PyObject* implementation_;  // one reference
};

// Whether `value` is an instance of tqmapper.Reader.
bool is_python_reader(PyObject* value);
// The library object of a Python reader. Throws when it cannot be made.
ObjectRef reader_ref_of(PyObject* reader);

// Makes tqmapper.Reader, documented from the reader's member table.
bool make_reader_base(PyObject* module);

// The library's reader object behind a Python reader or a proxy over a reader;
// none, with TypeError set, for anything else.
Ref<ITQMapperReader> reader_of(PyObject* value);

}  // namespace tqmapper::python
