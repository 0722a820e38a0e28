// libFuzzer target over the DWSIM reader and the report: each input becomes a
// file, which DwsimReader opens and walk_run walks as tqmapper-report does;
// every output of the report is then written and checked (fuzz/output_checks.h).
// A refused file must say why, naming the file; nothing may escape as an
// exception, a crash or a leak. Every finding aborts with a message.
//
// The first byte of an input chooses how the rest is handed over and how the
// report is written (fuzz/reader_input.h); the rest is the document.

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/text.h"
#include "dwsim/dwsim_reader.h"
#include "dwsim/read_simulation.h"
#include "fuzz/output_checks.h"
#include "fuzz/reader_input.h"
#include "report/balance.h"
#include "report/balance_text.h"
#include "report/csv_report.h"
#include "report/drawn_run.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "report/units.h"
#include "report/walk.h"
#include "report/xlsx_report.h"

namespace tqmapper::fuzz {
namespace {

// A refusal's message quotes excerpts of the document, never all of it.
constexpr size_t kMaxMessageBytes = 2048;

[[noreturn]] void finding(const std::string& what, const std::string& detail = {}) {
  std::fprintf(stderr, "\n*** FUZZ FINDING: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// Where this process writes its input: a name of its own, so that the workers
// of a parallel run do not share files. The file goes when its run is done;
// libFuzzer's workers end without running exit handlers.
std::string input_path(const char* extension) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tqmapper-reader-fuzz-" +
         std::to_string(getpid()) + extension;
}

struct RemovedAfterwards {
  const std::string& path;
  ~RemovedAfterwards() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

void write_plain(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) finding("cannot write the input", path);
}

// The document as the one entry of a zip archive, stored or deflated, as
// DWSIM saves a .dwxmz.
void write_zip(const std::string& path, std::string_view document, bool deflated) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) finding("cannot make the archive", path);
  zip_source_t* source = zip_source_buffer(archive, document.data(), document.size(), 0);
  const zip_int64_t index = source ? zip_file_add(archive, "document.xml", source, ZIP_FL_OVERWRITE) : -1;
  if (index < 0) {
    if (source != nullptr) zip_source_free(source);
    zip_discard(archive);
    finding("cannot add the document to the archive", path);
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  if (zip_close(archive) != 0) {
    const std::string why = zip_strerror(archive);
    zip_discard(archive);
    finding("cannot write the archive", why);
  }
}

std::string write_input(const ReaderInput& input) {
  const std::string path = input_path(input.container == Container::plain ? ".dwxml" : ".dwxmz");
  switch (input.container) {
    case Container::plain:
    case Container::raw_archive: write_plain(path, input.document); break;
    case Container::stored_zip: write_zip(path, input.document, false); break;
    case Container::deflated_zip: write_zip(path, input.document, true); break;
  }
  return path;
}

// Units load UDUNITS' database once per set, as the program does once per run.
const report::Units& units_for(report::UnitSet set) {
  static std::unique_ptr<report::Units> loaded[3];
  auto& units = loaded[static_cast<int>(set)];
  if (!units) units = std::make_unique<report::Units>(set);
  return *units;
}

void check_refusal(dwsim::DwsimReader& reader, const std::string& path) {
  const std::string message = utf8_from_text(reader.LastError());
  if (message.empty()) finding("a refused file with no reason");
  if (message.find(path) == std::string::npos) finding("a refusal that does not name the file", message);
  if (message.size() > path.size() + kMaxMessageBytes)
    finding("a refusal of " + std::to_string(message.size()) + " bytes", message.substr(0, 300));
  // The reader's own library must refuse it the same way, by a FormatError
  // alone: any other exception is a fault that the reader's catch-all hid.
  try {
    dwsim::read_simulation(path);
    finding("the reader refused a file its library reads", message);
  } catch (const dwsim::FormatError& error) {
    if (error.file() != path || error.place().empty() || error.problem().empty())
      finding("a refusal without its file, place and fault", error.what());
    // The reader hands the message on as Text, which would mend broken UTF-8 unseen.
    if (std::string fault = utf8_fault(error.what()); !fault.empty())
      finding("a refusal that is not UTF-8 (" + fault + ")", error.what());
    if (message != error.what()) finding("the reader's refusal differs from its library's", message + " | " + error.what());
  } catch (const std::exception& error) {
    finding("the reader's library threw something other than a FormatError", error.what());
  }
}

template <typename Write>
std::string output_of(const char* name, Write write) {
  std::ostringstream out;
  try {
    write(out);
  } catch (const std::exception& error) {
    finding(std::string("the ") + name + " output threw", error.what());
  }
  return out.str();
}

void check(const char* name, const std::string& fault) {
  if (!fault.empty()) finding(std::string("invalid ") + name + " output", fault);
}

void check_outputs(const report::WalkedRun& run, const ReaderInput& input) {
  const report::Units& units = units_for(input.units);
  report::TextStyle style;
  style.width = input.width;
  style.all_rows = input.all_rows;
  check("text",
        page_text_fault(output_of("text", [&](std::ostream& out) { print_report(run, units, out, style); }), style.width));
  check("balance text", page_text_fault(output_of("balance text",
                                                  [&](std::ostream& out) {
                                                    print_balance(make_balance(run, units), out, style.width);
                                                  }),
                                        style.width));
  check("JSON", json_fault(output_of("JSON", [&](std::ostream& out) { write_json(run, units, out); })));
  check("CSV", csv_fault(output_of("CSV", [&](std::ostream& out) { write_csv(run, units, out); }),
                         "flowsheet,kind,item,phase,property,component,value,unit"));
  check("SVG", xml_fault(output_of("SVG", [&](std::ostream& out) { write_svg(run, out); }), "svg"));
  check("HTML", html_fault(output_of("HTML", [&](std::ostream& out) { write_html(run, units, out); })));
  check("XLSX", xlsx_fault(output_of("XLSX", [&](std::ostream& out) { write_xlsx(run, units, out); })));
}

// TQMAPPER_READER_FUZZ_TRACE=1 tells what became of each input, for replaying one.
bool tracing() {
  static const bool on = std::getenv("TQMAPPER_READER_FUZZ_TRACE") != nullptr;
  return on;
}

// Every compound, stream and block of the file reaches the walk, in the file's
// order, under the name the reader's library gave it: none is lost to a key
// that the library's case-blind containers take for another's.
void check_items(const report::WalkedRun& run, const std::string& path) {
  dwsim::Simulation simulation;
  try {
    simulation = dwsim::read_simulation(path);
  } catch (const std::exception& error) {
    finding("the reader's library refused a file the reader read", error.what());
  }
  const auto same = [](const char* what, const auto& walked, const auto& read, auto walked_name, auto read_name) {
    if (walked.size() != read.size())
      finding(std::string("the walk has ") + std::to_string(walked.size()) + " " + what + " of the file's " +
              std::to_string(read.size()));
    for (size_t i = 0; i < walked.size(); ++i)
      if (walked_name(walked[i]) != read_name(read[i]))
        finding(std::string("the walk's ") + what + " differ from the file's", walked_name(walked[i]) + " | " + read_name(read[i]));
  };
  const auto id = [](const auto& item) { return item.id; };
  same("components", run.components, simulation.compounds, id, [](const dwsim::Compound& c) { return c.name; });
  same("streams", run.streams, simulation.streams, id, [](const dwsim::Stream& s) { return s.tag; });
  same("blocks", run.blocks, simulation.unit_operations, id, [](const dwsim::UnitOperation& u) { return u.tag; });
}

void run_one(const ReaderInput& input) {
  const std::string path = write_input(input);
  const RemovedAfterwards removed{path};
  const Ref<dwsim::DwsimReader> reader = make<dwsim::DwsimReader>();
  report::WalkedRun run;
  try {
    run = report::walk_run(*reader, path);
  } catch (const report::OpenRefused&) {
    if (tracing()) std::fprintf(stderr, "refused: %s\n", utf8_from_text(reader->LastError()).c_str());
    check_refusal(*reader, path);
    return;
  } catch (const Failure& failure) {
    finding("the walk failed", utf8_from_text(failure.message()));
  } catch (const std::exception& error) {
    finding("the walk threw", error.what());
  }
  if (tracing())
    std::fprintf(stderr, "read: %zu components, %zu streams, %zu blocks, %zu sheets\n", run.components.size(),
                 run.streams.size(), run.blocks.size(), run.sheets.size());
  if (run.graphics_opened != 1) finding("the graphics of a file the reader opened were refused");
  check_items(run, path);
  check_outputs(run, input);
}

}  // namespace
}  // namespace tqmapper::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tqmapper::fuzz::run_one(tqmapper::fuzz::decode_reader_input(data, size));
  return 0;
}
