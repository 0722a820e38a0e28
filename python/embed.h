#pragma once
// Readers written in Python for C++ programs: embeds Debian's CPython 3.11 with
// the tqmapper module built in (the program's own copy of the library, so the
// objects a Python reader makes are the program's), loads a Python file by
// path and hands out its reader class as a factory of ITQMapperReader objects.
//
// The interpreter starts on the first load and lives until the process ends;
// call from one thread. Link tqmapper::python_embed.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "reader/itqmapper_reader.h"

namespace tqmapper::python {

// The file did not load, or names no reader class (Python's message).
class ReaderLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PythonReaderClass {
  std::string name;                     // the class's `name` attribute, else the class's own name
  std::vector<std::string> extensions;  // its `extensions` attribute, lower case, e.g. ".csv"; else none
  // A new reader. Throws the Failure that the class's constructor raised.
  std::function<Ref<ITQMapperReader>()> make;
};

// Runs the Python file at `path` as a module (its folder first on sys.path)
// and takes the subclass of tqmapper.Reader named `class_name`, or, with no
// name, the one such class the file defines.
PythonReaderClass load_python_reader(const std::string& path, const std::string& class_name = {});

}  // namespace tqmapper::python
