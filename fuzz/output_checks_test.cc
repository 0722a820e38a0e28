/*
 * Runs the output checks on small tables of good and bad samples, then on what the report writers
 * produce for a real run. Each table goes through one helper, which calls a check on every sample
 * and looks only at whether the returned fault is empty. Workbook samples are first built as real
 * zip archives on disk and read back as bytes. The last test guards the other direction: a check
 * that is too strict for the report's own output fails there.
 */
#include "fuzz/output_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dwsim/dwsim_reader.h"
#include "report/csv_report.h"
#include "report/drawn_run.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "report/walk.h"
#include "report/xlsx_report.h"

namespace tqmapper::fuzz {
namespace {

using Check = std::string (*)(std::string_view);

// A literal given as `text` ends at its first NUL, so a sample with a NUL inside needs a
// std::string built with its length, as zip_of returns.
struct Case {
  const char* name;
  std::string text;
  bool valid;
};

// A valid sample is compared with "", so a failure prints the fault that was found. An invalid one
// passes on any fault, whatever its wording, so give each bad sample a single defect; with two,
// the test would still pass after the check stopped seeing the intended one. EXPECT rather than
// ASSERT lets the remaining cases run.
void expect_cases(Check check, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const std::string fault = check(c.text);
    if (c.valid) EXPECT_EQ(fault, "") << c.name;
    else EXPECT_NE(fault, "") << c.name;
  }
}

TEST(OutputChecks, Utf8) {
  // The bad samples sit on the edges of the encoding: C0 80 and E0 80 80 both spell U+0000 in too
  // many bytes, ED A0 80 is U+D800, the first surrogate, and F4 90 80 80 is U+110000, one past the
  // last code point.
  expect_cases(utf8_fault, {{"ascii", "plain", true},
                            {"two to four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
                            {"overlong", "\xC0\x80", false},
                            {"overlong three bytes", "\xE0\x80\x80", false},
                            {"surrogate", "\xED\xA0\x80", false},
                            {"past U+10FFFF", "\xF4\x90\x80\x80", false},
                            {"cut short", "ok \xE2\x82", false},
                            {"stray continuation", "\x80", false}});
}

TEST(OutputChecks, TerminalText) {
  // The C1 sample is split into two literals because a hex escape takes every hex digit that
  // follows: "\x9B31m" would read 9B31 as one character. C2 9B is U+009B, well-formed UTF-8, so
  // only the control rule can refuse it.
  expect_cases(terminal_text_fault, {{"lines", "a\nb \xC3\xA9\n", true},
                                     {"escape", "\x1B[31mred", false},
                                     {"tab", "a\tb", false},
                                     {"carriage return", "a\rb", false},
                                     {"delete", "\x7F", false},
                                     {"C1 control", "\xC2\x9B" "31m", false},
                                     {"broken UTF-8", "\xFF", false}});
}

TEST(OutputChecks, PageText) {
  // Check is a plain function pointer, so the lambda may capture nothing and the width is written
  // inside it. Four two-byte letters make 8 bytes but 4 code points and must fit a width of 4;
  // "abcde" has 5 and must not.
  expect_cases([](std::string_view text) { return page_text_fault(text, 4); },
               {{"lines as wide as the page", "abcd\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n", true},
                {"a line wider", "ab\nabcde\n", false},
                {"an escape", "\x1B", false}});
}

TEST(OutputChecks, Json) {
  // Raw literals hand their backslashes to the JSON parser, while ordinary ones are resolved by
  // C++: "x\ty" there holds a real tab, which is the defect under test.
  expect_cases(json_fault, {
      {"every kind of value", R"( {"a": [1, -0.5e+3, 0, 10E-2, true, false, null, "x\u00e9\ud83d\ude00\n\/"], "b": {}} )", true},
      {"raw UTF-8 in a string", "{\"\xC3\xA9\": \"\xE2\x82\xAC\"}", true},
      {"root is an array", "[1]", false},
      {"trailing comma", R"({"a": 1,})", false},
      {"key twice", R"({"a": 1, "a": 2})", false},
      {"raw control character", "{\"a\": \"x\ty\"}", false},
      {"lone high surrogate", R"({"a": "\ud83d"})", false},
      {"lone low surrogate", R"({"a": "\ude00"})", false},
      {"NaN", R"({"a": NaN})", false},
      {"leading zero", R"({"a": 01})", false},
      {"bare decimal point", R"({"a": 1.})", false},
      {"bad escape", R"({"a": "\x41"})", false},
      {"data after the document", R"({} {})", false},
      {"broken UTF-8", "{\"a\": \"\xFF\"}", false},
      {"unterminated", R"({"a": "b)", false},
      {"empty", "", false}});
}

TEST(OutputChecks, Csv) {
  const auto check = [](std::string_view text) { return csv_fault(text, "a,b,c"); };
  // The second record of the good sample has three fields although it holds three commas and two
  // CRLFs, since quoting hides one of each. The record ",," is three empty fields, which also
  // matches the header's count.
  expect_cases(check, {{"plain and quoted fields", "a,b,c\r\n1,\"x,y\",\"say \"\"hi\"\"\r\nthere\"\r\n,,\r\n", true},
                       {"header only", "a,b,c\r\n", true},
                       {"other header", "a,b\r\n", false},
                       {"bare line feed", "a,b,c\r\n1,2,3\n", false},
                       {"no CRLF at the end", "a,b,c\r\n1,2,3", false},
                       {"quote in an unquoted field", "a,b,c\r\n1,2\"x,3\r\n", false},
                       {"text after a closing quote", "a,b,c\r\n\"1\"x,2,3\r\n", false},
                       {"a field too few", "a,b,c\r\n1,2\r\n", false},
                       {"a field too many", "a,b,c\r\n1,2,3,4\r\n", false},
                       {"unterminated quote", "a,b,c\r\n\"1,2,3\r\n", false},
                       {"broken UTF-8", "a,b,c\r\n\xFF,2,3\r\n", false}});
}

TEST(OutputChecks, Xml) {
  const auto svg = [](std::string_view text) { return xml_fault(text, "svg"); };
  // XML predefines only amp, lt, gt, quot and apos, so &nbsp;, familiar from HTML, is undeclared
  // here.
  expect_cases(svg, {{"svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><g data-id="a&amp;b"><text>&lt;x&gt;</text></g></svg>)", true},
                     {"other root", "<html/>", false},
                     {"tags cross", "<svg><g><text></g></text></svg>", false},
                     {"attribute twice", R"(<svg><g a="1" a="2"/></svg>)", false},
                     {"control character", "<svg><text>\x01</text></svg>", false},
                     {"undeclared entity", "<svg><text>&nbsp;</text></svg>", false},
                     {"bare ampersand", "<svg><text>a & b</text></svg>", false},
                     {"broken UTF-8", "<svg><text>\xFF</text></svg>", false},
                     {"unclosed", "<svg><g>", false}});
}

TEST(OutputChecks, Html) {
  // The head element is left open, so every sample that starts with this must supply </head>
  // itself.
  const std::string head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>t</title>";
  expect_cases(html_fault, {
      {"page", head + "<style>a > b {}</style></head><body><input type=\"search\" hidden>"
                      "<svg><g data-id=\"&quot;\"><polyline points=\"1,2\"/></g></svg><p>&amp; &#39; &#x1F600;</p>"
                      "<script>if (a < b) x = \"<b>\";</script></body></html>\n", true},
      {"no doctype", "<html></html>", false},
      {"unclosed element", head + "</head><body><div></body></html>", false},
      {"elements cross", head + "</head><body><b><i></b></i></body></html>", false},
      {"unquoted attribute", head + "</head><body><p class=x></p></body></html>", false},
      {"attribute twice", head + "</head><body><p id=\"a\" id=\"b\"></p></body></html>", false},
      {"raw < in a value", head + "</head><body><p title=\"<b>\"></p></body></html>", false},
      {"raw < in text", head + "</head><body><p>a < b</p></body></html>", false},
      {"bare ampersand", head + "</head><body><p>a & b</p></body></html>", false},
      {"end tag inside the script", head + "</head><body><script>x = \"</b>\";</script></body></html>", false},
      {"unclosed script", head + "</head><body><script>x</body></html>", false},
      {"control character", head + "</head><body><p>\x1B</p></body></html>", false}});
}

// A zip archive of the given parts, as bytes.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  // The process id keeps test processes running at once apart. Calls within one process share the
  // name, which works because each removes its file before the next starts.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("output-checks-" + std::to_string(getpid()) + ".zip");
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  EXPECT_NE(archive, nullptr);
  // With 0 as its last argument zip_source_buffer neither copies nor frees the bytes. They are
  // read when the archive is closed, so `parts` must stay alive and unchanged until then.
  for (const auto& [name, text] : parts)
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, text.data(), text.size(), 0), 0);
  // Closing is what writes the file, so it has to come before the read below.
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

TEST(OutputChecks, Workbook) {
  const std::pair<std::string, std::string> types{"[Content_Types].xml", "<Types/>"};
  const std::pair<std::string, std::string> book{"xl/workbook.xml", "<workbook/>"};
  const std::pair<std::string, std::string> rels{"_rels/.rels", "<Relationships/>"};
  // The PNG part is not XML and must be let through, as only .xml and .rels parts are parsed. The
  // last sample is well-formed XML, so it fails for not being an archive.
  expect_cases(xlsx_fault, {{"parts well-formed", zip_of({types, book, rels, {"docProps/thumb.png", "\x89PNG"}}), true},
                            {"a part broken", zip_of({types, book, {"xl/worksheets/sheet1.xml", "<worksheet>"}}), false},
                            {"relations broken", zip_of({types, book, {"_rels/.rels", "<a></b>"}}), false},
                            {"no workbook part", zip_of({types}), false},
                            {"not a zip", "<workbook/>", false}});
}

// The checks pass what the report writes for our sample, in every unit set:
// else every input the fuzzer reads would be a finding.
TEST(OutputChecks, PassTheReportsOutputs) {
  const Ref<dwsim::DwsimReader> reader = make<dwsim::DwsimReader>();
  const report::WalkedRun run = report::walk_run(*reader, TQMAPPER_SAMPLE_RUN);
  for (const report::UnitSet set : {report::UnitSet::si, report::UnitSet::engineering, report::UnitSet::us}) {
    const report::Units units(set);
    std::ostringstream text, json, csv, svg, html, xlsx;
    report::print_report(run, units, text);
    report::write_json(run, units, json);
    report::write_csv(run, units, csv);
    report::write_svg(run, svg);
    report::write_html(run, units, html);
    report::write_xlsx(run, units, xlsx);
    // No style is passed to print_report above, so the limit comes from a default TextStyle rather
    // than a number repeated here.
    EXPECT_EQ(page_text_fault(text.str(), report::TextStyle().width), "");
    EXPECT_EQ(json_fault(json.str()), "");
    // The fuzzer's check_outputs holds this same header; a change of columns must reach both.
    EXPECT_EQ(csv_fault(csv.str(), "flowsheet,kind,item,phase,property,component,value,unit"), "");
    EXPECT_EQ(xml_fault(svg.str(), "svg"), "");
    EXPECT_EQ(html_fault(html.str()), "");
    EXPECT_EQ(xlsx_fault(xlsx.str()), "");
  }
}

}  // namespace
}  // namespace tqmapper::fuzz
