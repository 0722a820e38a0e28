// tqmapper-idl: prints the library's type description as IDL.
#include <cstdio>

#include "binding/idl.h"

int main() {
  const std::string idl = tqmapper::binding::library_idl();
  return std::fwrite(idl.data(), 1, idl.size(), stdout) == idl.size() ? 0 : 1;
}
