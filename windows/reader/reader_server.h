#pragma once
// The DwsimReader object of TQMapperDwsim.dll: _DwsimReader, which is
// TQMapperUtils380's _ITQMapperReader with LastError after its members, over
// the same reader as on Linux (LibraryReader, dwsim/library_reader.h).
//
// What the interface leaves to readers, settled here (windows/README.md):
// OpenResultsFile gives True or False, OpenGraphicsFile 1 or 0, the close
// members True; before an open and after a close the run's texts are "", the
// object-valued members Nothing and ScaleFactor 1. A file that cannot be read
// is told by False (or 0) and LastError, never by a failing status.

#include "owners.h"

namespace tqmapper::reader {

// A new reader, reached through its IDispatch (which is _DwsimReader);
// nullptr when there is no memory.
IDispatch* make_reader();

// Readers alive in the process: the module stays loaded while there are any.
long live_readers() noexcept;

// Lets go of the type information loaded for IDispatch.
void unload_type_information();

}  // namespace tqmapper::reader
