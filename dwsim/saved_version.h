#pragma once
// The DWSIM version that saved a document, and what DWSIM renames in a
// document saved before version 5 when it opens one: such files name some
// elements in Portuguese (`Nome`, `Tipo`, `FracaoMolar`), some settings too
// (`Nenhum`), and their classes under older namespaces
// (`DWSIM.Streams.MaterialStream`, `DWSIM.SimulationObjects.UnitOps.Heater`).

#include <pugixml.hpp>

#include <cstddef>
#include <string>

#include "dwsim/xml_document.h"

namespace tqmapper::dwsim {

struct BuildVersion {
  int major = 1, minor = 0, build = 0, revision = 0;
  bool given = false;  // false when the document gives none that reads as a version
};

// `GeneralInfo/BuildVersion` under `root` as DWSIM reads it: two to four whole
// numbers apart by dots; 1.0.0.0 when absent or unreadable.
BuildVersion saved_build_version(pugi::xml_node root);

// Whether the document under `root` was saved before DWSIM 5, whose names
// DWSIM renames on loading it: by its version, or, when it gives none (as
// DWSIM's later files may not either), by its objects named the old way
// (<Nome>). DWSIM takes any document without a version for an old one and
// renames throughout; the reader looks for the old names first, so that a
// large newer document is not walked twice for none.
bool saved_before_version_5(pugi::xml_node root, const BuildVersion& version);

// "5.2.6789.0", or "none given".
std::string version_text(const BuildVersion& version);

// Renames, in the whole document, the element names, setting texts and class
// names that DWSIM renames when it opens a file saved before version 5, and
// gives how many it renamed (none in a file of a later version that gives no
// BuildVersion).
size_t upgrade_before_version_5(XmlDocument& document);

// A graphic's ObjectType as DWSIM reads it in any file: the Portuguese names
// of older files (`OT_Ajuste`, `OT_Reciclo`, `GO_Texto`) in English.
std::string graphic_object_type(std::string object_type);

}  // namespace tqmapper::dwsim
