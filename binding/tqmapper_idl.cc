// tqmapper-idl: prints the library's type description as IDL; with
// --interfaces, its interfaces alone, for another library's IDL to import.
#include <cstdio>
#include <cstring>

#include "binding/idl.h"

int main(int argc, char** argv) {
  const bool interfaces = argc == 2 && std::strcmp(argv[1], "--interfaces") == 0;
  if (argc > 1 && !interfaces) {
    std::fputs("usage: tqmapper-idl [--interfaces]\n", stderr);
    return 2;
  }
  const std::string idl = interfaces ? tqmapper::binding::interfaces_idl() : tqmapper::binding::library_idl();
  return std::fwrite(idl.data(), 1, idl.size(), stdout) == idl.size() ? 0 : 1;
}
