/*
 * Keeps the table of readers and finds one by file extension or by name. Both lookups and
 * add_reader_kind work on the one vector that kinds() builds on first use, and searches run from
 * the front, so the first match wins. Lookups return pointers into that vector, which adding a
 * kind may invalidate.
 */
#include "report/reader_kinds.h"

#include <algorithm>

#include "dwsim/dwsim_reader.h"

namespace tqmapper::report {
namespace {

std::vector<ReaderKind>& kinds() {
  static std::vector<ReaderKind> table{
      {"DWSIM",
       {".dwxmz", ".dwxml"},
       [] { return Ref<ITQMapperReader>(make<dwsim::DwsimReader>()); },
       [](ITQMapperReader& reader) {
         // Any other reader class casts to null and gets an empty answer.
         auto* dwsim = dynamic_cast<dwsim::DwsimReader*>(&reader);
         return dwsim != nullptr ? utf8_from_text(dwsim->LastError()) : std::string();
       },
       [](ITQMapperReader& reader) {
         auto* dwsim = dynamic_cast<dwsim::DwsimReader*>(&reader);
         return dwsim != nullptr ? utf8_from_text(dwsim->SavedBy()) : std::string();
       },
       [](ITQMapperReader& reader) {
         std::vector<ReaderNotice> notices;
         if (auto* dwsim = dynamic_cast<dwsim::DwsimReader*>(&reader))
           for (const auto& notice : dwsim->Notices())
             notices.push_back({utf8_from_text(notice.file), utf8_from_text(notice.place),
                                utf8_from_text(notice.message)});
         return notices;
       }},
  };
  return table;
}

// ASCII only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

const std::vector<ReaderKind>& reader_kinds() { return kinds(); }

// failure, saved_by and notices may be empty functions, as load_reader_module adds them; test them
// before calling.
void add_reader_kind(ReaderKind kind) { kinds().push_back(std::move(kind)); }

const ReaderKind* reader_kind_for_file(std::string_view path) {
  // Compares the end of the path, after checking that it is long enough for the subtraction:
  // "Case.DWXMZ" matches ".dwxmz".
  for (const auto& kind : kinds())
    for (const auto& extension : kind.extensions)
      if (path.size() >= extension.size() && same_ignoring_case(path.substr(path.size() - extension.size()), extension))
        return &kind;
  return nullptr;
}

const ReaderKind* reader_kind_named(std::string_view name) {
  for (const auto& kind : kinds())
    if (same_ignoring_case(kind.name, name)) return &kind;
  return nullptr;
}

}  // namespace tqmapper::report
