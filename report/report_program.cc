/*
 * Takes a command line through to an exit status. parse fills an Options and ends with
 * outputs_are_apart, so clashing paths are refused before any reader is made. run_report then
 * picks a ReaderKind per run file, resolves the units and has read_run walk each file into a
 * WalkedRun. With --compare two such runs go to write_comparison. Otherwise the text report goes
 * to `out` and each file asked for passes through write_output. Each step that fails writes its
 * message to `err`.
 */
#include "report/report_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "core/failure.h"
#include "report/balance.h"
#include "report/balance_text.h"
#include "report/compare.h"
#include "report/csv_report.h"
#include "report/drawn_run.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/output_file.h"
#include "report/printable.h"
#include "report/reader_kinds.h"
#include "report/text_report.h"
#include "report/units.h"
#include "report/walk.h"
#include "report/xlsx_report.h"

namespace tqmapper::report {
namespace {

// Printed on `out` for --help and on `err` after several command-line mistakes. The defaults
// quoted here, such as 132 for the width, are plain text, so a changed constant has to be changed
// here as well.
constexpr const char* kUsage =
    "usage: tqmapper-report [--json FILE] [--csv FILE] [--xlsx FILE] [--html FILE] [--svg FILE]\n"
    "                       [--units si|engineering|us|FILE] [--csv-bom] [--csv-for-spreadsheets]\n"
    "                       [--all] [--width N]\n"
    "                       [--reader NAME] [--reader-module FILE.py] RUN-FILE\n"
    "       tqmapper-report --compare [--csv FILE] [--csv-bom] [--csv-for-spreadsheets] [--rtol X]\n"
    "                       [--atol X] [--units ...] A B\n"
    "  Prints the heat-and-material balance of the run a simulator reader gives for\n"
    "  RUN-FILE: per flowsheet the material streams with From, To and their key rows,\n"
    "  the energy streams, and each block's key figures, errors and column profile.\n"
    "  --json FILE   also write the whole run as JSON (numbers as numbers)\n"
    "  --csv FILE    also write every result as one tidy table\n"
    "  --xlsx FILE   also write a heat-and-material-balance workbook\n"
    "  --html FILE   also write one self-contained page: drawing, tables, errors\n"
    "  --svg FILE    also draw each flowsheet as SVG\n"
    "                (FILE - is standard output, which then holds only that)\n"
    "  --units SET   si as the reader gives it (default); engineering: degC, bar(a),\n"
    "                kg/h, kmol/h, kW, m3/h; us: degF, psia, lb/h, lbmol/h, Btu/h, ft3/h;\n"
    "                or a unit file: lines of \"quantity = unit\" (see report/README.md)\n"
    "  --csv-bom     start the CSV with UTF-8's byte-order mark, which Excel and\n"
    "                LibreOffice need to read it as UTF-8 when they open it as it is\n"
    "  --csv-for-spreadsheets\n"
    "                guard the CSV's texts that a spreadsheet would run as formulas\n"
    "                (=, +, -, @ first) with an apostrophe; by default they are exact\n"
    "  --all         print every result of every item as read instead: components,\n"
    "                stream tables with every phase row, blocks with results and ports\n"
    "  --width N     page width of the report (default: the terminal's, else 132)\n"
    "  --reader NAME use that reader whatever the file's type\n"
    "  --reader-module FILE.py\n"
    "                load a reader written in Python (a subclass of tqmapper.Reader)\n"
    "                and use it for RUN-FILE\n"
    "  --compare A B print the values that differ between two runs (numbers further\n"
    "                apart than --rtol of the larger, default 1e-06, or --atol, default\n"
    "                0) and those in one run only; --csv FILE writes them as CSV\n"
    "  --help        print this and exit\n";

// The output file name that means standard output.
constexpr std::string_view kStandardOutput = "-";
// Used when --width is absent and terminal_width is 0, as when the report goes into a pipe or a
// string stream.
constexpr size_t kDefaultWidth = 132;

// An empty string stands for an option that was not given. parse keeps that reading sound by
// refusing empty values for the options that take one.
struct Options {
  std::string file;
  std::string second_file;  // with --compare
  bool compare = false;
  Tolerance tolerance;
  std::string json, csv, xlsx, html, svg, reader, reader_module;
  // Empty unless --width was given, so run_report can tell a chosen width from none and fall back
  // to the terminal's.
  std::optional<size_t> width;
  std::string units = "si";  // a set's name or a unit file's path
  bool csv_bom = false;
  bool all = false;
  bool csv_for_spreadsheets = false;
  bool help = false;

  // The outputs asked for, by option, in the order they are written.
  std::vector<std::pair<const char*, std::string*>> outputs() {
    // The pointers lead into this very object: outputs_are_apart rewrites a path through them.
    // Take the list anew after an Options is copied or moved, as parse's result is.
    std::vector<std::pair<const char*, std::string*>> asked;
    for (const auto& [name, path] : std::initializer_list<std::pair<const char*, std::string*>>{
             {"--json", &json}, {"--csv", &csv}, {"--xlsx", &xlsx}, {"--html", &html}, {"--svg", &svg}})
      if (!path->empty()) asked.emplace_back(name, path);
    return asked;
  }
};

// Checks what the output paths name before anything is read or written: a
// path that is standard output's own file or pipe (/dev/stdout, say) becomes
// "-"; refused are two outputs on standard output or on one file, and an
// output that would overwrite an input. Devices (/dev/null) take any number.
bool outputs_are_apart(Options& options, std::ostream& err) {
  // This asks about the process's descriptor 1, not about the `out` stream given to run_report,
  // which may be something else.
  const std::optional<OutputIdentity> standard_output = file_identity(STDOUT_FILENO);
  // An input without an identity stays in the list as an empty optional and matches nothing below;
  // no message about it comes from here.
  std::vector<std::pair<std::string, std::optional<OutputIdentity>>> inputs{{options.file, file_identity(options.file)}};
  if (!options.second_file.empty()) inputs.emplace_back(options.second_file, file_identity(options.second_file));
  if (!options.reader_module.empty()) inputs.emplace_back(options.reader_module, file_identity(options.reader_module));
  // "si" names a set and no file, so the value counts as an input only when it is not a set's
  // name.
  if (!unit_set_named(options.units)) inputs.emplace_back(options.units, file_identity(options.units));
  std::vector<std::pair<const char*, OutputIdentity>> files;
  const char* to_standard_output = nullptr;
  for (const auto& [name, path] : options.outputs()) {
    const std::optional<OutputIdentity> identity =
        *path == kStandardOutput ? std::nullopt : output_identity(*path);
    // With `--json /dev/stdout` into a pipe the path becomes "-". Character devices are left
    // alone: if standard output is /dev/null, `--json /dev/null --csv /dev/null` would otherwise
    // turn into two "-" and be refused.
    if (identity && standard_output && *identity == *standard_output && standard_output->type != S_IFCHR)
      path->assign(1, kStandardOutput.front());
    // Tested after the rewriting above, so that "-" and a second path leading to the same pipe are
    // caught as a pair.
    if (*path == kStandardOutput) {
      if (to_standard_output != nullptr) {
        err << "tqmapper-report: only one output can go to standard output (" << to_standard_output << " and "
            << name << " both do)\n";
        return false;
      }
      to_standard_output = name;
      continue;
    }
    if (!identity) continue;  // the writing will say why it cannot be written
    for (const auto& [input, input_identity] : inputs)
      if (input_identity && *input_identity == *identity) {
        err << "tqmapper-report: " << name << " " << printable(*path) << " is the input " << printable(input)
            << "; it would be overwritten\n";
        return false;
      }
    // Pipes and devices leave here and do not enter `files`, so several outputs may share one. The
    // input check stands before this line and therefore holds for them too.
    if (identity->type != 0 && identity->type != S_IFREG) continue;
    for (const auto& [other, other_identity] : files)
      if (other_identity == *identity) {
        err << "tqmapper-report: " << other << " and " << name << " name one file, " << printable(*path)
            << "; each output needs a file of its own\n";
        return false;
      }
    files.emplace_back(name, *identity);
  }
  return true;
}

// Reads the arguments from left to right and gives nothing after writing a message. --help returns
// at once, before the checks at the end, so it needs no run file, but a mistake that stands before
// it still wins.
std::optional<Options> parse(const std::vector<std::string>& arguments, std::ostream& err) {
  Options options;
  // These options only store their text. The pointers lead into the local `options`, so the table
  // is of use inside this function only.
  const std::initializer_list<std::pair<const char*, std::string*>> text_options{
      {"--json", &options.json}, {"--csv", &options.csv},       {"--xlsx", &options.xlsx},
      {"--html", &options.html}, {"--svg", &options.svg},       {"--reader", &options.reader},
      {"--reader-module", &options.reader_module}};
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument as the value and moves `i` past it. A value may begin with a dash,
    // which `--json -` needs. `argument` stays bound to the option itself, so the message names
    // the option.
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
    std::string* text_option = nullptr;
    for (const auto& [name, into] : text_options)
      if (argument == name) text_option = into;
    if (text_option != nullptr) {
      if (!value(*text_option)) return std::nullopt;
    } else if (argument == "--width") {
      std::string text;
      if (!value(text)) return std::nullopt;
      char* end = nullptr;
      // The value is not empty here, so *end tells whether all of it was read: "80x" stops at the
      // x. "-5" wraps round to a huge number and fails the upper limit.
      const unsigned long width = std::strtoul(text.c_str(), &end, 10);
      if (*end != '\0' || width < 40 || width > 10000) {
        err << "tqmapper-report: --width wants a number from 40 to 10000, not \"" << printable(text) << "\"\n";
        return std::nullopt;
      }
      options.width = width;
    } else if (argument == "--units") {
      if (!value(options.units)) return std::nullopt;
    } else if (argument == "--csv-bom") {
      options.csv_bom = true;
    } else if (argument == "--rtol" || argument == "--atol") {
      std::string text;
      if (!value(text)) return std::nullopt;
      double number = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      // from_chars must use up the whole text, so "1e-6x" is refused. !(number >= 0) rejects NaN
      // as well as negatives, since NaN compares false, and isfinite rejects infinity.
      if (error != std::errc() || end != text.data() + text.size() || !(number >= 0) || !std::isfinite(number)) {
        err << "tqmapper-report: " << argument << " wants a number of at least 0, not \"" << printable(text) << "\"\n";
        return std::nullopt;
      }
      (argument == "--rtol" ? options.tolerance.relative : options.tolerance.absolute) = number;
    } else if (argument == "--compare") {
      options.compare = true;
    } else if (argument == "--all") {
      options.all = true;
    } else if (argument == "--csv-for-spreadsheets") {
      options.csv_for_spreadsheets = true;
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      // A lone "-" does not come here; it goes on to be taken as a run file's name.
      err << "tqmapper-report: unknown option " << printable(argument) << "\n" << kUsage;
      return std::nullopt;
    } else if (options.file.empty()) {
      options.file = argument;
    } else if (options.second_file.empty()) {
      options.second_file = argument;
    } else {
      err << "tqmapper-report: too many run files (\"" << printable(argument) << "\")\n";
      return std::nullopt;
    }
  }
  // Checked after the loop because options and files may come in any order: `A B --compare` is as
  // good as `--compare A B`.
  if (options.file.empty() || (options.compare && options.second_file.empty())) {
    err << "tqmapper-report: " << (options.compare ? "--compare needs two run files\n" : "no run file given\n")
        << kUsage;
    return std::nullopt;
  }
  if (!options.compare && !options.second_file.empty()) {
    err << "tqmapper-report: one run file only (got \"" << printable(options.file) << "\" and \""
        << printable(options.second_file) << "\"; --compare compares two)\n";
    return std::nullopt;
  }
  // The name is wrapped in a string_view so that the characters are compared and not the addresses
  // of two literals.
  if (options.compare)
    for (const auto& [name, path] : options.outputs())
      if (std::string_view(name) != "--csv") {
        err << "tqmapper-report: --compare writes text and --csv only, not " << name << "\n";
        return std::nullopt;
      }
  if (options.csv_for_spreadsheets && options.csv.empty()) {
    err << "tqmapper-report: --csv-for-spreadsheets goes with --csv FILE\n";
    return std::nullopt;
  }
  // Comes last because it needs all the paths, and may change some to "-", which run_report and
  // write_comparison then test for.
  if (!outputs_are_apart(options, err)) return std::nullopt;
  return options;
}

// Joins the extensions of all registered kinds, such as ".dwxmz, .dwxml". A kind without
// extensions adds nothing.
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
  // Leaves `err` untouched when nothing was drawn, so a quick run puts no escape codes there.
  ~ProgressLine() {
    if (shown_) err_ << "\r\033[K" << std::flush;
  }
  void operator()(std::string_view what, size_t done, size_t total) {
    const auto now = std::chrono::steady_clock::now();
    // Nothing is drawn in the first 200 ms, then at most once per 100 ms: of calls at 150, 210,
    // 260 and 320 ms those at 210 and 320 draw.
    if (now - start_ < std::chrono::milliseconds(200) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    // A total of 0 shows as 100 % instead of dividing by zero; 3 of 8 shows as 37 %, rounded down.
    err_ << "\r\033[K" << "reading " << what << ": " << done << " of " << total << " ("
         << (total ? done * 100 / total : 100) << "%)" << std::flush;
  }

 private:
  std::ostream& err_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

// Writes one output as it is made: to `out` for "-" (where a writer that
// fails midway leaves what it wrote), else through an OutputFile, which puts
// the output in place only once it is whole. False, with a message on `err`,
// when the output failed.
bool write_output(const std::string& path, const std::function<void(std::ostream&)>& write, std::ostream& out,
                  std::ostream& err) {
  // Failures to open, write or commit all end here as a false result, so the caller can go on to
  // the next output.
  try {
    if (path == kStandardOutput) {
      write(out);
      return true;  // standard output is checked once, at the end
    }
    OutputFile file(path);
    write(file.stream());
    // Reached only when `write` returned normally; an exception skips it and destroys the
    // OutputFile uncommitted.
    file.commit();
    return true;
  } catch (const std::exception& error) {
    err << "tqmapper-report: " << printable(path) << ": " << printable(error.what()) << "\n";
    return false;
  }
}

// The run in `file` walked with a reader of `kind`; nothing, with the message
// on `err`, when the reader refuses the file or fails.
std::optional<WalkedRun> read_run(const ReaderKind& kind, const std::string& file, bool show_progress,
                                  std::ostream& err) {
  WalkedRun run;
  try {
    Ref<ITQMapperReader> reader = kind.make();
    // Declared before `progress`, whose callback holds a reference to it. Without show_progress
    // both stay empty.
    std::optional<ProgressLine> progress_line;
    Progress progress;
    if (show_progress) {
      progress_line.emplace(err);
      progress = [&](std::string_view what, size_t done, size_t total) { (*progress_line)(what, done, total); };
    }
    // The inner try keeps the reader alive for its refusal: kind.failure has to ask it for the
    // reason, and by the outer handlers it is gone.
    try {
      run = walk_run(*reader, file, progress);
      // Both hooks are optional, and they are asked after the walk because assigning its result
      // replaces the whole of `run`.
      if (kind.saved_by) run.saved_by = kind.saved_by(*reader);
      if (kind.notices) run.notices = kind.notices(*reader);
    } catch (const OpenRefused&) {
      // Wipes the progress line first; otherwise the message would be appended to it.
      progress_line.reset();
      const std::string why = kind.failure ? kind.failure(*reader) : std::string();
      err << "tqmapper-report: "
          << printable(why.empty() ? file + ": the " + kind.name + " reader cannot open it" : why) << "\n";
      return std::nullopt;
    }
  } catch (const Failure& failure) {
    // "0x", eight digits and the end mark take 11 of the 16 characters.
    char status[16];
    std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(failure.status()));
    err << "tqmapper-report: " << printable(file) << ": the reader failed with status " << status << ": "
        << printable(utf8_from_text(failure.message())) << "\n";
    return std::nullopt;
  } catch (const std::exception& error) {
    err << "tqmapper-report: " << printable(file) << ": " << printable(error.what()) << "\n";
    return std::nullopt;
  }
  run.reader = kind.name;
  return run;
}

// --compare: the differences as text on `out` (unless --csv goes there) and as --csv asks.
int write_comparison(const Options& options, const WalkedRun& a, const WalkedRun& b, const Units& units,
                     std::ostream& out, std::ostream& err) {
  // Differences do not change the exit status: it is 0 whether or not the runs agree, and 1 when
  // something could not be written.
  const Comparison comparison = compare_runs(a, b, units, options.tolerance);
  if (options.csv != kStandardOutput) write_comparison_text(comparison, a, b, units, options.tolerance, out);
  const bool written =
      options.csv.empty() ||
      write_output(options.csv, [&](std::ostream& to) { write_comparison_csv(
                 comparison, to, {.byte_order_mark = options.csv_bom, .for_spreadsheets = options.csv_for_spreadsheets}); }, out, err);
  if (!out.flush()) {
    err << "tqmapper-report: cannot write to standard output\n";
    return 1;
  }
  return written ? 0 : 1;
}

}  // namespace

// Settles readers and units before reading, and reads every run before printing, so a run that
// cannot be read leaves `out` empty.
int run_report(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool show_progress,
               size_t terminal_width) {
  std::optional<Options> options = parse(arguments, err);
  if (!options) return 2;
  if (options->help) {
    out << kUsage << std::flush;
    return out ? 0 : 1;
  }

  std::string module_reader;
  // The module is loaded before any reader is looked up by name, since it supplies the name used
  // when --reader is absent.
  if (!options->reader_module.empty() && !load_reader_module(options->reader_module, module_reader, err)) return 1;
  // A reader loaded from a module serves the run file unless --reader names another.
  const std::string& reader_name = options->reader.empty() ? module_reader : options->reader;
  const auto kind_for = [&](const std::string& file) {
    const ReaderKind* kind = reader_name.empty() ? reader_kind_for_file(file) : reader_kind_named(reader_name);
    if (kind == nullptr) {
      if (options->reader.empty())
        err << "tqmapper-report: " << printable(file) << ": no reader for this file type (known: " << known_types()
            << ")\n";
      else
        err << "tqmapper-report: no reader named \"" << printable(reader_name) << "\"\n";
    }
    return kind;
  };
  const ReaderKind* kind = kind_for(options->file);
  // Each file of a comparison gets a reader for its own type. After a failure on the first the
  // second is not looked up, so one message is written.
  const ReaderKind* second_kind = options->compare && kind != nullptr ? kind_for(options->second_file) : kind;
  if (kind == nullptr || second_kind == nullptr) return 2;

  std::optional<Units> units;
  try {
    units.emplace(Units::named(options->units));
  } catch (const UnitFileError& error) {
    // A faulty unit file counts as a wrong command line, status 2; other failures here give 1.
    err << "tqmapper-report: --units " << printable(error.what()) << "\n";
    return 2;
  } catch (const std::exception& error) {
    err << "tqmapper-report: " << printable(error.what()) << "\n";
    return 1;
  }

  std::optional<WalkedRun> read = read_run(*kind, options->file, show_progress, err);
  if (!read) return 1;
  WalkedRun& run = *read;
  if (options->compare) {
    std::optional<WalkedRun> second = read_run(*second_kind, options->second_file, show_progress, err);
    if (!second) return 1;
    return write_comparison(*options, run, *second, *units, out, err);
  }

  // An output sent to standard output replaces the text report there.
  bool report_to_out = true;
  for (const auto& [name, path] : options->outputs()) report_to_out = report_to_out && *path != kStandardOutput;
  if (report_to_out) {
    TextStyle style;
    // --width 100 wins over an 80-column terminal; without it the width is 80, and with no
    // terminal 132.
    style.width = options->width.value_or(terminal_width != 0 ? terminal_width : kDefaultWidth);
    style.all_rows = true;
    if (options->all) print_report(run, *units, out, style);
    else print_balance(make_balance(run, *units), out, style.width);
  }
  bool written = true;
  for (const auto& [name, path] : options->outputs()) {
    const std::string_view option = name;
    // The last branch takes whatever is left, which is --svg. An option added to Options::outputs
    // needs a branch of its own here.
    const auto write = [&](std::ostream& to) {
      if (option == "--json") write_json(run, *units, to);
      else if (option == "--csv")
        write_csv(run, *units, to, {.byte_order_mark = options->csv_bom, .for_spreadsheets = options->csv_for_spreadsheets});
      else if (option == "--xlsx") write_xlsx(run, *units, to);
      else if (option == "--html") write_html(run, *units, to);
      else write_svg(run, to);
    };
    // write_output stands on the left of && so that it runs even after an earlier failure; the
    // other way round the remaining outputs would be skipped.
    written = write_output(*path, write, out, err) && written;
  }
  // A full disk or a closed pipe must not pass for a report written.
  if (!out.flush()) {
    // Only a DescriptorBuffer can say why writing failed. For other buffers the cast gives null
    // and the message goes without a reason.
    const auto* descriptor = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
    err << "tqmapper-report: cannot write to standard output";
    if (descriptor != nullptr && !descriptor->reason().empty()) err << ": " << descriptor->reason();
    err << "\n";
    return 1;
  }
  return written ? 0 : 1;
}

}  // namespace tqmapper::report
