// Readers written in Python, where the program embeds the Python module; apart
// from the reader table, which programs without Python share.
#include "report/reader_kinds.h"

#ifdef TQMAPPER_PYTHON_READERS
#include "python/embed.h"
#endif

namespace tqmapper::report {

bool load_reader_module(const std::string& path, std::string& name, std::ostream& err) {
#ifdef TQMAPPER_PYTHON_READERS
  try {
    python::PythonReaderClass loaded = python::load_python_reader(path);
    name = loaded.name;
    add_reader_kind({loaded.name, loaded.extensions, loaded.make, {}, {}, {}});
    return true;
  } catch (const python::ReaderLoadError& error) {
    err << "tqmapper-report: " << path << ": " << error.what() << "\n";
    return false;
  }
#else
  (void)name;
  err << "tqmapper-report: " << path << ": this build has no readers written in Python\n";
  return false;
#endif
}

}  // namespace tqmapper::report
