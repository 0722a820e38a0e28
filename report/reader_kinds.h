#pragma once
// The readers the report can drive, each known by name and by the file types
// it opens. Only this table knows a reader's own class; the report itself
// holds every reader as an ITQMapperReader.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "reader/itqmapper_reader.h"
#include "report/walked_run.h"

namespace tqmapper::report {

struct ReaderKind {
  std::string name;                     // e.g. "DWSIM"
  std::vector<std::string> extensions;  // lower case, with the dot: ".dwxmz"
  std::function<Ref<ITQMapperReader>()> make;
  // Why the reader's last open failed, in words; "" when the reader cannot say.
  std::function<std::string(ITQMapperReader&)> failure;
  // The program and version that saved the open results file ("DWSIM
  // 10.2.0.0"), which the reader contract has no member for; "" when unknown.
  std::function<std::string(ITQMapperReader&)> saved_by;
  // What the reader said of the files it has open though it read them; none when it cannot say.
  std::function<std::vector<ReaderNotice>(ITQMapperReader&)> notices;
};

// The kinds built in, then those added.
const std::vector<ReaderKind>& reader_kinds();
// Adds a kind (a reader built elsewhere, e.g. one loaded from a module by path);
// a later kind with the same name or extension is found after the earlier one.
void add_reader_kind(ReaderKind kind);

// Loads a reader written in Python from `path` and adds it as a kind; its name
// goes to `name`. False, with the reason written to `err`, when the file does
// not load or this build has no Python readers.
bool load_reader_module(const std::string& path, std::string& name, std::ostream& err);

// The kind whose extension ends `path` (ignoring ASCII case), or nullptr.
const ReaderKind* reader_kind_for_file(std::string_view path);
// The kind named `name` (ignoring ASCII case), or nullptr.
const ReaderKind* reader_kind_named(std::string_view name);

}  // namespace tqmapper::report
