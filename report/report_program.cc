#include "report/report_program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/failure.h"
#include "report/json_report.h"
#include "report/reader_kinds.h"
#include "report/svg_drawing.h"
#include "report/text_report.h"
#include "report/walk.h"

namespace tqmapper::report {
namespace {

constexpr const char* kUsage =
    "usage: tqmapper-report [--json FILE] [--svg FILE] [--reader NAME] [--reader-module FILE.py] [--width N] RUN-FILE\n"
    "  Prints the run a simulator reader gives for RUN-FILE: header, components,\n"
    "  and per flowsheet the stream table, the blocks with results, errors and ports.\n"
    "  --json FILE   also write the whole run as JSON\n"
    "  --svg FILE    also draw each flowsheet as SVG\n"
    "                (FILE - is standard output, which then holds only that)\n"
    "  --reader NAME use that reader whatever the file's type\n"
    "  --reader-module FILE.py\n"
    "                load a reader written in Python (a subclass of tqmapper.Reader)\n"
    "                and use it for RUN-FILE\n"
    "  --width N     page width of the report (default 132)\n"
    "  --help        print this and exit\n";

// The output file name that means standard output.
constexpr std::string_view kStandardOutput = "-";

struct Options {
  std::string file;
  std::string json, svg, reader, reader_module;
  size_t width = 132;
  bool help = false;
};

std::optional<Options> parse(const std::vector<std::string>& arguments, std::ostream& err) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        err << "tqmapper-report: " << argument << " needs a value\n" << kUsage;
        return false;
      }
      into = arguments[++i];
      return true;
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      return options;
    }
    if (argument == "--json" || argument == "--svg" || argument == "--reader" || argument == "--reader-module" ||
        argument == "--width") {
      std::string text;
      if (!value(text)) return std::nullopt;
      if (argument == "--json") options.json = text;
      else if (argument == "--svg") options.svg = text;
      else if (argument == "--reader") options.reader = text;
      else if (argument == "--reader-module") options.reader_module = text;
      else {
        char* end = nullptr;
        const unsigned long width = std::strtoul(text.c_str(), &end, 10);
        if (*end != '\0' || width < 40 || width > 10000) {
          err << "tqmapper-report: --width wants a number from 40 to 10000, not \"" << text << "\"\n";
          return std::nullopt;
        }
        options.width = width;
      }
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      err << "tqmapper-report: unknown option " << argument << "\n" << kUsage;
      return std::nullopt;
    } else if (!options.file.empty()) {
      err << "tqmapper-report: one run file only (got \"" << options.file << "\" and \"" << argument << "\")\n";
      return std::nullopt;
    } else {
      options.file = argument;
    }
  }
  if (options.file.empty()) {
    err << "tqmapper-report: no run file given\n" << kUsage;
    return std::nullopt;
  }
  if (options.json == kStandardOutput && options.svg == kStandardOutput) {
    err << "tqmapper-report: only one output can go to standard output (-)\n";
    return std::nullopt;
  }
  return options;
}

std::string known_types() {
  std::string list;
  for (const auto& kind : reader_kinds())
    for (const auto& extension : kind.extensions) list += (list.empty() ? "" : ", ") + extension;
  return list;
}

// Progress on a terminal: a line redrawn at most ten times a second, wiped at the end.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err) : err_(err), start_(std::chrono::steady_clock::now()) {}
  ~ProgressLine() {
    if (shown_) err_ << "\r\033[K" << std::flush;
  }
  void operator()(std::string_view what, size_t done, size_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::milliseconds(200) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    err_ << "\r\033[K" << "reading " << what << ": " << done << " of " << total << " ("
         << (total ? done * 100 / total : 100) << "%)" << std::flush;
  }

 private:
  std::ostream& err_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

// Writes one output to its file, or to `out` for "-".
bool write_output(const std::string& path, const std::string& content, std::ostream& out, std::ostream& err) {
  if (path == kStandardOutput) {
    out << content;
    return true;  // standard output is checked once, at the end
  }
  std::ofstream file(path, std::ios::binary);
  file << content;
  file.close();
  if (!file) {
    err << "tqmapper-report: " << path << ": cannot write the file\n";
    return false;
  }
  return true;
}

}  // namespace

int run_report(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool show_progress) {
  const std::optional<Options> options = parse(arguments, err);
  if (!options) return 2;
  if (options->help) {
    out << kUsage << std::flush;
    return out ? 0 : 1;
  }

  std::string module_reader;
  if (!options->reader_module.empty() && !load_reader_module(options->reader_module, module_reader, err)) return 1;
  // A reader loaded from a module serves the run file unless --reader names another.
  const std::string& reader_name = options->reader.empty() ? module_reader : options->reader;
  const ReaderKind* kind = reader_name.empty() ? reader_kind_for_file(options->file) : reader_kind_named(reader_name);
  if (kind == nullptr) {
    if (options->reader.empty())
      err << "tqmapper-report: " << options->file << ": no reader for this file type (known: " << known_types()
          << ")\n";
    else
      err << "tqmapper-report: no reader named \"" << reader_name << "\"\n";
    return 2;
  }

  WalkedRun run;
  try {
    Ref<ITQMapperReader> reader = kind->make();
    std::optional<ProgressLine> progress_line;
    Progress progress;
    if (show_progress) {
      progress_line.emplace(err);
      progress = [&](std::string_view what, size_t done, size_t total) { (*progress_line)(what, done, total); };
    }
    try {
      run = walk_run(*reader, options->file, progress);
    } catch (const OpenRefused&) {
      progress_line.reset();
      const std::string why = kind->failure ? kind->failure(*reader) : std::string();
      err << "tqmapper-report: " << (why.empty() ? options->file + ": the " + kind->name + " reader cannot open it" : why)
          << "\n";
      return 1;
    }
  } catch (const Failure& failure) {
    char status[16];
    std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(failure.status()));
    err << "tqmapper-report: " << options->file << ": the reader failed with status " << status << ": "
        << utf8_from_text(failure.message()) << "\n";
    return 1;
  } catch (const std::exception& error) {
    err << "tqmapper-report: " << options->file << ": " << error.what() << "\n";
    return 1;
  }
  run.reader = kind->name;

  // An output sent to standard output replaces the text report there.
  const bool report_to_out = options->json != kStandardOutput && options->svg != kStandardOutput;
  if (report_to_out) print_report(run, out, options->width);
  bool written = true;
  if (!options->json.empty()) {
    std::ostringstream json;
    write_json(run, json);
    written = write_output(options->json, json.str(), out, err) && written;
  }
  if (!options->svg.empty()) {
    std::ostringstream svg;
    write_svg(run, svg);
    written = write_output(options->svg, svg.str(), out, err) && written;
  }
  // A full disk or a closed pipe must not pass for a report written.
  if (!out.flush()) {
    err << "tqmapper-report: cannot write to standard output\n";
    return 1;
  }
  return written ? 0 : 1;
}

}  // namespace tqmapper::report
