// The outputs' own rules: numbers to and from text, results in a unit set, result rows, the text report's folding and escaping, what
// CSV, JSON and HTML make of hostile texts, and the options of every output.

#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dwsim/test_support.h"
#include "report/balance.h"
#include "report/balance_text.h"
#include "report/csv_report.h"
#include "report/drawn_run.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/number_text.h"
#include "report/printable.h"
#include "report/report_program.h"
#include "report/shown_results.h"
#include "report/text_report.h"
#include "report/units.h"
#include "report/xlsx_report.h"

namespace tqmapper::report {
namespace {

// Checks the report library from its smallest text helpers up to the whole command line. The early
// tests call the number, unit and escaping functions directly. The middle ones build a small
// WalkedRun by hand, hand it to a writer (text, CSV, JSON, HTML, SVG, workbook) and search the
// bytes that come out. The last ones pass the sample simulation file or an edited copy of it to
// run_report and look at the exit status, standard output and standard error. Workbooks are
// unzipped in memory and their XML is read back, so those checks are on stored cells and not on
// the calls that made them. Many expectations hold exact spacing, column positions or cell
// references, so a change of layout shows up here as well as a change of data.
TEST(NumberText, ReadsWholeNumbersOnlyAndWritesTheShortestText) {
  const struct {
    const char* text;
    std::optional<double> number;
  } cases[] = {{"300", 300},          {"-2.5", -2.5},       {"1E-07", 1e-7},       {".5", 0.5},
               {"NaN", std::nan("")}, {"Infinity", INFINITY}, {"-Infinity", -INFINITY}, {"inf", INFINITY},
               {"", std::nullopt},    {" 5", std::nullopt},  {"+5", std::nullopt},  {"5 ", std::nullopt},
               {"7732-18-5", std::nullopt}, {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"1e999", std::nullopt},
               {"nan(1)", std::nullopt}, {"-", std::nullopt}, {"Infinityx", std::nullopt}};
  for (const auto& c : cases) {
    // The whole text must be a number: "5 " and "1,5" give nothing rather than the 5 or 1 a prefix
    // parser would return. An overflowing "1e999" gives nothing too, and is not turned into
    // Infinity, which has to be spelled out.
    const auto number = number_in(c.text);
    ASSERT_EQ(number.has_value(), c.number.has_value()) << c.text;
    // NaN is unequal to itself, so the NaN case needs the second half of this test; the infinities
    // pass by plain equality.
    if (number) { EXPECT_TRUE(*number == *c.number || (std::isnan(*number) && std::isnan(*c.number))) << c.text; }
  }
  // The check is on the characters and not on a parsed value, so 24 digits pass although no double
  // holds them exactly. "007" and "--1" fail because a JSON number, for one, could not be written
  // that way.
  for (const char* text : {"0", "-7", "1234567891", "123456789012345678901234"}) EXPECT_TRUE(is_integer_text(text)) << text;
  for (const char* text : {"007", "-", "1.0", "1e3", "", "--1"}) EXPECT_FALSE(is_integer_text(text)) << text;

  EXPECT_EQ(shortest_text(0.1), "0.1");
  EXPECT_EQ(shortest_text(1234567891.0), "1234567891");
  // A float has to be printed with a float's own precision: widened to double first, 0.1f would
  // come out as 0.10000000149011612.
  EXPECT_EQ(shortest_text(0.1f), "0.1");
  EXPECT_EQ(shortest_text(std::nan("")), "NaN");
  EXPECT_EQ(shortest_text(-INFINITY), "-Infinity");
  // The 6 counts significant digits, not decimals. 26.850000000000023 rounds to 26.8500 and loses
  // its trailing zeros; 2.2064e7 has eight digits before the point, more than six, so it takes the
  // exponent form.
  EXPECT_EQ(rounded_text(26.850000000000023, 6), "26.85");
  EXPECT_EQ(rounded_text(2.2064e7, 6), "2.2064e+07");
}

TEST(ShownResults, TypesSplitsAndConvertsOneResult) {
  const Units si, engineering(UnitSet::engineering);
  // The four texts of a result are its name, value, unit and component. The item kind matters
  // because only a stream's names are split into phase and property.
  const ShownResult id = shown_result({"Id", "123456789012345678901", "", ""}, ItemKind::block, si);
  EXPECT_EQ(id.text, "123456789012345678901");  // beyond a double's digits, kept as written
  // A text that is a number but not a plain integer is rewritten in its shortest form, so 1.50
  // loses its zero. The id above is an integer text and escapes this; as a double it would have
  // lost its last digits.
  EXPECT_EQ(shown_result({"x", "1.50", "", ""}, ItemKind::block, si).text, "1.5");
  const ShownResult cas = shown_result({"CAS_Number", "7732-18-5", "", ""}, ItemKind::component, si);
  EXPECT_FALSE(cas.number);
  EXPECT_EQ(cas.text, "7732-18-5");
  const ShownResult vapour = shown_result({"Vapor.temperature", "300", "K", ""}, ItemKind::stream, engineering);
  EXPECT_EQ(vapour.phase, "Vapor");
  EXPECT_EQ(vapour.property, "temperature");
  EXPECT_EQ(vapour.text, "26.850000000000023");  // the double nearest 300 - 273.15, in full (CSV, JSON)
  EXPECT_EQ(full_text(vapour), "26.85");         // without the conversion's noise (page, workbook)
  // full_number gives the double nearest 26.85, not the raw difference 26.850000000000023, so a
  // workbook cell and the page agree on the value.
  EXPECT_EQ(full_number(vapour), 26.85);
  EXPECT_EQ(vapour.unit, "°C");
  EXPECT_EQ(vapour.data_unit, "degC");
  // Unconverted, a value keeps every digit the reader gave; a text keeps the reader's unit.
  const ShownResult cp = shown_result({"Cp", "4.1868", "kJ/[kg.K]", ""}, ItemKind::block, engineering);
  EXPECT_FALSE(cp.converted);
  EXPECT_EQ(cp.unit, "kJ/(kg·K)");
  // Rounding to fifteen digits is for converted values only. Applied here it would turn
  // 0.30000000000000004 into 0.3 and lose a digit that came from the file.
  const ShownResult exact = shown_result({"x", "0.30000000000000004", "", ""}, ItemKind::block, engineering);
  EXPECT_EQ(full_text(exact), "0.30000000000000004");
  // Without a number there is nothing to convert, so the unit must stay K: labelling "n/a" with °C
  // would claim a conversion that did not happen.
  const ShownResult text = shown_result({"Vapor.temperature", "n/a", "K", ""}, ItemKind::stream, engineering);
  EXPECT_EQ(text.unit, "K");
  EXPECT_EQ(text.data_unit, "K");
  // The same name on a block stays in one piece, because a dot in a block's property does not mark
  // a phase.
  EXPECT_EQ(shown_result({"Vapor.temperature", "300", "K", ""}, ItemKind::block, si).phase, "");
  // A prefix counts as a phase only when it is a known one with a property after it. "Stage 1" is
  // not a phase, and ".x" and "x." each lack one side of the dot.
  for (const char* name : {"temperature", ".x", "x.", "Stage 1.temperature"})
    EXPECT_EQ(split_phase(name).phase, "") << name;
  // Only the first dot divides, so any later dot stays in the property's name.
  EXPECT_EQ(split_phase("OverallLiquid.a.b").property, "a.b");
}

TEST(ShownResults, KeyRowsLeadEachPhaseAndGroupsKeepTheirComponents) {
  const Units si;
  // The results are deliberately out of order: enthalpy comes first and the two MoleFraction
  // entries are apart, so the order found below can only come from item_rows itself.
  const std::vector<ResultValue> first{
      {"enthalpy", "1", "kJ/kg", ""},      {"MoleFraction", "0.4", "", "A"}, {"Vapor.temperature", "300", "K", ""},
      {"Vapor.massflow", "1", "kg/s", ""}, {"pressure", "1e5", "Pa", ""},    {"temperature", "300", "K", ""},
      {"MoleFraction", "0.6", "", "B"},    {"molarflow", "2", "mol/s", ""},  {"vapor_fraction", "0.5", "", ""},
      {"massflow", "3", "kg/s", ""}};
  const std::vector<ResultValue> second{{"temperature", "310", "degC", ""}, {"MoleFraction", "1", "", "C"}};
  const auto a = shown_results(first, ItemKind::stream, si), b = shown_results(second, ItemKind::stream, si);
  std::vector<std::string> order;
  // A row is told apart by phase, property, component and unit together, and the joined text shows
  // all four. Key rows such as temperature and pressure come first within a phase, then the rest,
  // which is why enthalpy drops from first to last of the mixture's rows. Component C exists only
  // in the second stream, yet it joins A and B under the one MoleFraction heading.
  for (const ItemRow& row : item_rows({&a, &b}, true))
    order.push_back(row.phase + "/" + row.property + "/" + row.component + "/" + row.unit + (row.heading ? " heading" : ""));
  const std::vector<std::string> expected{
      "/temperature//K",      "/temperature//degC",  // another unit is another row
      "/pressure//Pa",    "/vapor_fraction//",  "/massflow//kg/s",    "/molarflow//mol/s",
      "/MoleFraction// heading", "/MoleFraction/A/", "/MoleFraction/B/", "/MoleFraction/C/", "/enthalpy//kJ/kg",
      "Vapor/temperature//K", "Vapor/massflow//kg/s"};
  EXPECT_EQ(order, expected);
}

// Prints the run in SI units and returns the text. The style's two values are the page width in
// columns and whether to show every row, so {132, true} stands for a 132-column page with nothing
// left out.
std::string printed(const WalkedRun& run, const TextStyle& style) {
  std::ostringstream out;
  print_report(run, Units(), out, style);
  return out.str();
}

// Counts lines, not occurrences: a line that holds the part twice adds one, since the comparison
// yields 0 or 1.
size_t lines_with(const std::string& text, const std::string& part) {
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
  return count;
}

// S1 all liquid: its phases repeat the mixture. S2 two-phase: Liquid1 differs,
// OverallLiquid repeats Liquid1.
WalkedRun two_phase_run() {
  WalkedRun run;
  run.streams = {{"S1", "", {{"massflow", "1", "kg/s", ""}, {"Liquid1.massflow", "1", "kg/s", ""},
                             {"OverallLiquid.massflow", "1", "kg/s", ""}, {"Liquid1.density", "800", "kg/m3", ""}}},
                 {"S2", "", {{"massflow", "2", "kg/s", ""}, {"Liquid1.massflow", "1.5", "kg/s", ""},
                             {"Vapor.massflow", "0.5", "kg/s", ""}, {"OverallLiquid.massflow", "1.5", "kg/s", ""}}}};
  // A sheet refers to its streams by their index in run.streams, here 0 for S1 and 1 for S2. The
  // middle list, empty here, is for its blocks.
  run.sheets = {{"Main", {}, {{0, "", std::nullopt}, {1, "", std::nullopt}}}};
  return run;
}

TEST(TextReport, LeavesOutRepeatingPhaseRowsPerPageUnlessAll) {
  const WalkedRun run = two_phase_run();
  const std::string folded = printed(run, {});
  // Streams on one page share their rows, so a row can go only when it repeats for each stream
  // there. Liquid1 massflow is 1 against 1 in S1 but 1.5 against 2 in S2, so it stays.
  // OverallLiquid equals Liquid1 in both streams, so its whole block goes.
  EXPECT_EQ(lines_with(folded, "Liquid1 phase"), 1u);  // S2's Liquid1 differs from its mixture
  EXPECT_EQ(lines_with(folded, "OverallLiquid phase"), 0u);
  EXPECT_EQ(lines_with(folded, "Vapor phase"), 1u);
  // The hint that --all shows more must appear only when something was left out, hence once here
  // and not at all in the full report below.
  EXPECT_EQ(lines_with(folded, "--all shows them"), 1u);
  const std::string all = printed(run, {132, true});
  EXPECT_EQ(lines_with(all, "OverallLiquid phase"), 1u);
  EXPECT_EQ(lines_with(all, "--all shows them"), 0u);
  // At 30 columns each stream is a page of its own: S1's Liquid1 massflow repeats its mixture there.
  const std::string narrow = printed(run, {30, false});
  EXPECT_EQ(lines_with(narrow, "Stream"), 2u) << narrow;
  // The four lines are one for S1, whose Liquid1 and OverallLiquid repeat its mixture's 1, and
  // three for S2 with 2, 1.5 and 0.5. On the wide page S1's Liquid1 value was kept because it
  // shared a row with S2.
  EXPECT_EQ(lines_with(narrow, "massflow"), 4u) << narrow;  // S1: mixture; S2: mixture, Liquid1, Vapor
  EXPECT_EQ(lines_with(narrow, "density"), 1u) << narrow;   // only S1 has one
}

TEST(Printable, WithinAWidthAndAsLines) {
  struct Case {
    std::string text;
    size_t width;
    std::string shown;
  };
  // The length is 6 + 447402 = 447,408 characters. At width 40 the note " (447,408 characters)"
  // takes 21 columns and the ellipsis one, which leaves 18 for the text: "<html>" and twelve x's.
  const std::string long_text = "<html>" + std::string(447402, 'x');
  const std::vector<Case> within{
      {"short", 10, "short"},
      {"exactly ten", 11, "exactly ten"},
      {"PP-4990d3e6-96b1-4c1b", 16, "PP-4990d3e6-96b\xE2\x80\xA6"},  // not much longer: the ellipsis alone
      {long_text, 40, "<html>xxxxxxxxxxxx\xE2\x80\xA6 (447,408 characters)"},
      {long_text, 20, "<html>xxxxxxxxxxxxx\xE2\x80\xA6"},  // no room for the length
      {"ab\ncdefghijklmnopqrstuvwxyz0123456789", 12, "ab\\x0Acdefg\xE2\x80\xA6"},  // an escape is one piece
      {"ab\ncd", 4, "ab\xE2\x80\xA6"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 6, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xE2\x80\xA6"},
  };
  // The width includes the ellipsis and is measured in columns. For "ab", a line feed and more at
  // width 12, the escape takes four columns, so 2 + 4 + 5 letters + 1 fill it. At width 4 the
  // escape does not fit beside the ellipsis and is dropped whole, which leaves three columns used.
  for (const Case& c : within) {
    const std::string shown = printable_within(c.text, c.width);
    EXPECT_EQ(shown, c.shown) << c.text.substr(0, 40) << " in " << c.width;
    // Measured apart from the expected text, so a wrong expectation above cannot hide a result
    // that is too wide.
    EXPECT_LE(columns_of(shown), c.width);
  }
  struct Lines {
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  };
  // Wrapping loses no characters but the spaces and line ends it breaks at. A word wider than the
  // page is cut into full pieces: sixteen letters at width 6 give 6 + 6 + 4, and "qr" takes a new
  // line because "mnop qr" would need seven. A carriage return with its line feed is one break,
  // and an empty text still gives one empty line.
  const std::vector<Lines> wrapped{
      {"", 10, {""}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"first\r\nsecond line", 20, {"first", "second line"}},
      {"abcdefghijklmnop qr", 6, {"abcdef", "ghijkl", "mnop", "qr"}},
      {"tab\there", 20, {"tab\\x09here"}},
  };
  for (const Lines& c : wrapped) EXPECT_EQ(printable_lines(c.text, c.width), c.lines) << c.text;
}

// A run whose texts are far wider than any page: a 447,408-character report in
// a block, a long stream name, text value, unit, description and error message.
WalkedRun wide_texts_run(const std::string& huge) {
  static const std::string unit(70, 'u'), property(120, 'p');
  WalkedRun run;
  run.description = std::string(300, 'd') + " " + std::string(50, 'e');
  // The huge text appears twice in the run, as this stream's note and as the block's HTMLreport,
  // so that both the stream table and the block list must cut it.
  run.streams = {{std::string(90, 'S'), "", {{"massflow", "1", "kg/s", ""}, {"note", huge, "", ""}}},
                 {"S2", "", {{"massflow", "2", unit, ""}}}};
  run.blocks = {{std::string(200, 'B'), "", "Heater", "",
                 {{"HTMLreport", huge, "", ""}, {"DeltaT", "5", "K", ""}, {property, "1", "", ""}},
                 {{"fails " + std::string(500, 'f'), 3}}}};
  run.sheets = {{"Main", {{0, 7, {{std::string(80, 'q'), std::string(80, 'r'), "MATERIAL", true}}, std::nullopt}},
                 {{0, "", std::nullopt}, {1, "", std::nullopt}}}};
  return run;
}

TEST(TextReport, NoLineWiderThanThePageAndLongTextsCutWithTheirLength) {
  // The 15 characters of the doctype and 447,393 h's make the 447,408 that the cut marks must
  // state.
  const std::string huge = "<!DOCTYPE html>" + std::string(447393, 'h');
  const WalkedRun run = wide_texts_run(huge);
  // The widths run from a page too narrow for a cut text's length note up to one wider than most
  // of the long texts. Both the balance and the report must keep within each.
  for (size_t width : {40, 80, 132, 300}) {
    std::ostringstream balance_view;
    print_balance(make_balance(run, Units()), balance_view, width);
    std::istringstream balance_lines(balance_view.str());
    // Widths are compared in columns and not bytes, because the ellipsis alone takes three bytes
    // but one column.
    for (std::string line; std::getline(balance_lines, line);) EXPECT_LE(columns_of(line), width) << line;
    const std::string text = printed(run, {width, true});
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(columns_of(line), width) << line;
    // The stream's note and the block's report; a narrow page leaves no room for the length.
    EXPECT_EQ(lines_with(text, "\xE2\x80\xA6 (447,408 characters)"), width >= 80 ? 2u : 0u) << text;
    // The run holds the huge text twice, close to 900,000 characters, so this bound fails if even
    // one copy is printed whole.
    EXPECT_LT(text.size(), 20000u);
    // Prose is wrapped whole: the error message's 500 f's and the description's e's are all there.
    std::string joined;
    // Dropping spaces and newlines undoes the wrapping and its indents, so a word cut over several
    // lines becomes one run of letters again and can be searched for. The description's own space
    // between the d's and e's goes too, which is why the text sought below has none.
    for (char c : text) joined += c == ' ' || c == '\n' ? "" : std::string(1, c);
    EXPECT_NE(joined.find(std::string(500, 'f')), std::string::npos);
    EXPECT_NE(joined.find(std::string(300, 'd') + std::string(50, 'e')), std::string::npos);
  }
  // Numbers still line up on the right of a block's list; the long report starts where they do.
  const std::string text = printed(run, {132, false});
  EXPECT_NE(text.find("      DeltaT "), std::string::npos);
  std::istringstream lines(text);
  size_t report_at = 0, delta_end = 0;
  for (std::string line; std::getline(lines, line);) {
    // Both parts are required because the stream's note starts with the same doctype; only the
    // block's line also names HTMLreport.
    if (line.find("<!DOCTYPE") != std::string::npos && line.find("HTMLreport") != std::string::npos)
      report_at = line.find("<!DOCTYPE");
    if (line.find("DeltaT") != std::string::npos) delta_end = line.find(" K");
  }
  // Both positions count from 0. delta_end is the place just after the "5", so the digit itself
  // stands at delta_end - 1, and that must be the column where the report starts.
  EXPECT_EQ(report_at + 1, delta_end) << text;  // "5" ends one before " K", the report starts at the value column
}

// An escape as the page marks it.
std::string marked(const std::string& escape) {
  return "<span class=\"escape\" title=\"a character not shown as it is\">" + escape + "</span>";
}

// Texts that a hostile file or reader may hand on.
WalkedRun hostile_run() {
  WalkedRun run;
  // The name holds an escape character and a bell, the frame of a terminal command that sets a
  // window title. The other texts add DEL, a line feed, quotes, commas and the one-character
  // control U+009B, so that each output format meets what it has to quote or escape.
  run.name = "run\x1b]0;owned\x07";
  run.streams = {{"S\x1b[2J\x7f", "", {{"note", "a,\"b\"\n\x1b[31mred", "", ""}, {"T", "300", "K", ""}}}};
  // The literal is split before the 1 because a hex escape takes in every hex digit that follows;
  // written together, \x9b1 would be one number too large for a char.
  run.blocks = {{"B\xc2\x9b" "1", "", "Heater", "", {}, {{"fail\x1b[0m,\"x\"", 2}}}};
  run.sheets = {{"Main", {{0, std::nullopt, {}, std::nullopt}}, {{0, "", std::nullopt}}}};
  return run;
}

TEST(HostileText, EscapedOnTheTerminalKeptAndQuotedInCsvJsonAndHtml) {
  EXPECT_EQ(printable("a\x1b[2Jb\tc\x7f"), "a\\x1B[2Jb\\x09c\\x7F");
  EXPECT_EQ(printable("\xc2\x9b" "31m \xe2\x82\xac \xff"), "\\u009B31m \xe2\x82\xac \\xFF");  // CSI, €, a broken byte
  const WalkedRun run = hostile_run();

  const std::string text = printed(run, {});
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(text.find("run\\x1B]0;owned\\x07"), std::string::npos);
  EXPECT_NE(text.find("fail\\x1B[0m"), std::string::npos);

  std::ostringstream csv, json, html;
  write_csv(run, Units(), csv);
  // CSV is data, so control characters stay as they are. The note is quoted for its comma, quotes
  // and line feed, with inner quotes doubled, while the stream's name, which has none of these,
  // stays bare.
  EXPECT_NE(csv.str().find("Main,stream,S\x1b[2J\x7f,,note,,\"a,\"\"b\"\"\n\x1b[31mred\",\r\n"), std::string::npos)
      << csv.str();
  // An error uses the same columns as a result: its message stands under property and its number
  // under value.
  EXPECT_NE(csv.str().find("Main,error,B\xc2\x9b" "1,,\"fail\x1b[0m,\"\"x\"\"\",,2,\r\n"), std::string::npos);
  write_json(run, Units(), json);
  EXPECT_NE(json.str().find("\"value\": \"a,\\\"b\\\"\\n\\u001b[31mred\""), std::string::npos) << json.str();
  EXPECT_NE(json.str().find("\"name\": \"run\\u001b]0;owned\\u0007\""), std::string::npos);
  write_html(run, Units(), html);
  // No control character reaches the page, the ids that tie it to its drawing included.
  for (const char* control : {"\x1b", "\x7f", "\xc2\x9b"}) EXPECT_EQ(html.str().find(control), std::string::npos) << control;
  EXPECT_NE(html.str().find("a,&quot;b&quot;" + marked("\\x0A") + marked("\\x1B") + "[31mred"), std::string::npos);
  // Marks only where markup may go: never in a tag's attribute, the page's
  // title or an inline SVG, which a <span> would break out of.
  const std::string& page = html.str();
  // The title is plain text to a browser, so the escape appears in it without the span that marks
  // it elsewhere.
  EXPECT_NE(page.find("<title>run\\x1B]0;owned\\x07 - tqmapper-report</title>"), std::string::npos);
  // Tells whether a position lies between an opening and its closing text: the nearest opening
  // before it must come after the nearest closing. With "<b>x" and the position at x, the ">" is
  // later than the "<", so x is outside the tag. Since rfind also accepts a match that starts at
  // the position itself, the tag check below starts one character earlier; otherwise the span's
  // own "<" would count as an open tag.
  const auto within = [&](size_t at, const char* open, const char* close) {
    const size_t opened = page.rfind(open, at), closed = page.rfind(close, at);
    return opened != std::string::npos && (closed == std::string::npos || closed < opened);
  };
  for (size_t at = page.find("<span class=\"escape\""); at != std::string::npos;
       at = page.find("<span class=\"escape\"", at + 1)) {
    const std::string around = page.substr(at - 80, 100);
    EXPECT_FALSE(within(at - 1, "<", ">")) << "in a tag: " << around;
    EXPECT_FALSE(within(at, "<title>", "</title>")) << "in a title: " << around;
    EXPECT_FALSE(within(at, "<svg", "</svg>")) << "in an SVG: " << around;
  }
}

// Characters that are not seen but change what is: a right-to-left override
// turns a name around, a zero-width space makes two equal-looking names
// differ. The terminal shows them escaped, the page escaped and marked.
TEST(HostileText, InvisibleCharactersAreShownEscaped) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"txt\u202Eexe.", "txt\\u202Eexe."},                 // right-to-left override
      {"a\u202Ab\u202Cc\u202Dd", "a\\u202Ab\\u202Cc\\u202Dd"},  // embeddings and their end
      {"\u2066x\u2067y\u2068z\u2069", "\\u2066x\\u2067y\\u2068z\\u2069"},  // isolates
      {"zero\u200Bwidth\u200D\u200E", "zero\\u200Bwidth\\u200D\\u200E"},
      {"\uFEFFword\u2060joiner", "\\uFEFFword\\u2060joiner"},
      {"soft\u00ADhyphen\u2028line", "soft\\u00ADhyphen\\u2028line"},
      {"filler\u3164\u034F", "filler\\u3164\\u034F"},
      {"tag\U000E0041\U000E007F", "tag\\U000E0041\\U000E007F"},  // a tag character, past U+FFFF
      {"\u061C\u0600", "\\u061C\\u0600"},                // Arabic letter mark, number sign
      {"Ärger € 水 \U0001F525 \u2764\uFE0F", "Ärger € 水 \U0001F525 \u2764\uFE0F"},  // seen as they are
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.shown;
    WalkedRun run = hostile_run();
    run.streams[0].id = c.text;
    std::ostringstream page;
    write_html(run, Units(), page);
    const std::string html = page.str();
    // The stream's heading: each escape of the terminal's form marked.
    std::string heading;
    for (size_t at = 0; at < std::strlen(c.shown);) {
      const std::string_view rest(c.shown + at);
      const size_t length = rest.rfind("\\u", 0) == 0 ? 6 : rest.rfind("\\U", 0) == 0 ? 10 : 0;
      heading += length ? marked(std::string(rest.substr(0, length))) : std::string(1, rest.front());
      at += length ? length : 1;
    }
    EXPECT_NE(html.find("\">" + heading + "</th>"), std::string::npos) << c.shown << "\n" << html.substr(html.find("<th data-stream"), 300);

    // The drawing's label shows it escaped; its id, which ties it to the page, is kept.
    run.sheets[0].streams[0].drawing = StreamDrawing{1, c.text, {{0, 0}, {120, 0}}, {60, 20}};
    std::ostringstream svg;
    write_svg(run, svg);
    EXPECT_NE(svg.str().find("data-id=\"" + std::string(c.text) + "\""), std::string::npos) << c.shown;
    const size_t label = svg.str().find("<text class=\"label\"");
    ASSERT_NE(label, std::string::npos) << svg.str();
    // From here to the closing tag is the label's content. Comparing it whole shows that no span
    // got into the SVG, where the HTML mark would not belong.
    const size_t text = svg.str().find('>', label) + 1;
    EXPECT_EQ(svg.str().substr(text, svg.str().find("</text>", text) - text), c.shown);
  }
}

// A CSV holds the data exactly unless it is made for a spreadsheet, where a
// field that would run as a formula gets an apostrophe before it; numbers,
// negative ones too, stay numbers.
TEST(CsvReport, GuardsFormulasOnlyForSpreadsheets) {
  // What decides is the first character, unless the whole field is a number: -2.5 and -1e-07 start
  // with a minus and stay bare, -2+3 does not parse as a number and is guarded. The apostrophe
  // goes inside the quotes when the field needs them, as with the carriage return, and "a=b" is
  // left alone because its equals sign is not first.
  const struct {
    const char* value;
    const char* exact;
    const char* for_spreadsheets;
  } cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1+cmd|' /C calc'!A0", "+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
      {"-2+3", "-2+3", "'-2+3"},
      {"@SUM(A1:A9)", "@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"\t=1", "\t=1", "'\t=1"},
      {"\r=1", "\"\r=1\"", "\"'\r=1\""},
      {"-Infinity", "-Infinity", "'-Infinity"},  // no number to a spreadsheet
      {"-2.5", "-2.5", "-2.5"},
      {"-1e-07", "-1e-07", "-1e-07"},
      {"a=b", "a=b", "a=b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    WalkedRun run;
    // The value is used as the stream's name too, so the row shows that the guard covers the item
    // column and not just the value column.
    run.streams = {{c.value, "", {{"note", c.value, "", ""}}}};
    run.sheets = {{"Main", {}, {{0, "", std::nullopt}}}};
    for (const bool for_spreadsheets : {false, true}) {
      std::ostringstream csv;
      write_csv(run, Units(), csv, {.for_spreadsheets = for_spreadsheets});
      const std::string field = for_spreadsheets ? c.for_spreadsheets : c.exact;
      const std::string row = "Main,stream," + field + ",,note,," + field + ",\r\n";
      EXPECT_NE(csv.str().find(row), std::string::npos) << c.value << (for_spreadsheets ? " for spreadsheets\n" : "\n")
                                                        << csv.str();
    }
  }
}

TEST(JsonReport, NumbersAreTypedAndNaNIsNullWithItsText) {
  WalkedRun run;
  run.streams = {{"S", "", {{"Id", "1234567891", "", ""}, {"T", "NaN", "K", ""}, {"x", "0.1", "", ""},
                            {"Formula", "H2O", "", ""}, {"big", "-Infinity", "", ""}}}};
  std::ostringstream json;
  write_json(run, Units(), json);
  const std::string text = json.str();
  // An integer text goes out with its own digits and no quotes, without an exponent or a decimal
  // point.
  EXPECT_NE(text.find("\"value\": 1234567891,"), std::string::npos);
  // JSON has no NaN or Infinity. The value becomes null, so that a parser accepts the file, and
  // the original word is kept beside it as text. The line break and its ten spaces belong to what
  // is checked.
  EXPECT_NE(text.find("\"value\": null,\n          \"text\": \"NaN\","), std::string::npos) << text;
  EXPECT_NE(text.find("\"value\": 0.1,"), std::string::npos);
  EXPECT_NE(text.find("\"value\": \"H2O\","), std::string::npos);
  EXPECT_NE(text.find("\"text\": \"-Infinity\""), std::string::npos);
}

TEST(HtmlReport, FetchesNothingAndNamesItsStreamsAsTheDrawingDoes) {
  WalkedRun run = two_phase_run();
  // The name holds the characters that must be escaped in an attribute, and U+0001, which XML 1.0
  // does not allow even as a reference. It becomes a space, and page and drawing must do this
  // alike or their names would no longer match.
  run.streams[0].id = "A<&\"\x01>";
  std::ostringstream page;
  write_html(run, Units(), page);
  const std::string html = page.str();
  EXPECT_NE(html.find("content=\"default-src 'none';"), std::string::npos);
  // The leading spaces limit the first two to whole attribute names. Together the five cover the
  // usual ways in which a page loads something from elsewhere.
  for (const char* fetch : {" src=", " href=", "@import", "url(http", "fetch("}) EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
  EXPECT_NE(html.find("data-stream=\"A&lt;&amp;&quot; &gt;\""), std::string::npos);  // as the SVG's data-id
  // A drawing placed inside HTML must come without the XML declaration that a separate SVG file
  // starts with.
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
}

// A workbook's parts as libxlsxwriter writes them: its sheets' names in
// xl/workbook.xml, the n-th sheet in xl/worksheets/sheet<n>.xml, texts in
// xl/sharedStrings.xml.
class WorkbookParts {
 public:
  // Unpacks every entry into memory at once, so the later methods need no open archive. The source
  // only points at the caller's bytes (the 0 says libzip must not free them), which is enough
  // because the archive is closed before the constructor returns. When opening fails the source
  // still belongs to the caller and is freed here; after a successful open zip_close releases it.
  // On failure the map stays empty and the test is marked failed.
  explicit WorkbookParts(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
      if (source) zip_source_free(source);
      ADD_FAILURE() << "not a zip";
      return;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      std::string& xml = parts_[zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)];
      char buffer[4096];
      // zip_fread gives the number of bytes read, 0 at the end and a negative number on an error,
      // so the loop ends on either. An entry that could not be opened stays in the map with an
      // empty text.
      for (zip_int64_t got; file && (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
        xml.append(buffer, static_cast<size_t>(got));
      if (file) zip_fclose(file);
    }
    zip_close(archive);
  }

  std::vector<std::string> sheet_names() const {
    std::vector<std::string> names;
    pugi::xml_document document;
    EXPECT_TRUE(load(document, "xl/workbook.xml"));
    for (auto sheet : document.select_nodes("//sheet")) names.push_back(sheet.node().attribute("name").value());
    return names;
  }

  // The cells of the sheet `name` by reference ("F3"), each as the text it holds.
  std::map<std::string, std::string> cells(const std::string& name) const {
    const std::vector<std::string> names = sheet_names();
    // The position in the list of names gives the number of the sheet's file: the third name is
    // read from sheet3.xml.
    const auto at = std::find(names.begin(), names.end(), name);
    std::map<std::string, std::string> cells;
    if (at == names.end()) {
      ADD_FAILURE() << "no sheet " << name;
      return cells;
    }
    std::vector<std::string> texts;
    pugi::xml_document strings, sheet;
    // The shared texts are optional, as a workbook with only numbers need not have them. A cell of
    // type "s" holds an index into this list and not its text, so the order of the items must be
    // kept.
    if (load(strings, "xl/sharedStrings.xml"))
      for (auto item : strings.select_nodes("//si")) texts.push_back(item.node().child("t").text().get());
    EXPECT_TRUE(load(sheet, "xl/worksheets/sheet" + std::to_string(at - names.begin() + 1) + ".xml"));
    for (auto cell : sheet.select_nodes("//c")) {
      const std::string value = cell.node().child("v").text().get();
      cells[cell.node().attribute("r").value()] =
          std::string(cell.node().attribute("t").value()) == "s" ? texts.at(std::stoul(value)) : value;
    }
    return cells;
  }

  std::string part(const std::string& name) const {
    const auto at = parts_.find(name);
    return at == parts_.end() ? std::string() : at->second;
  }

 private:
  // Gives false both for a part that is absent and for one that does not parse; the callers turn
  // this into a test failure where the part is required.
  bool load(pugi::xml_document& document, const std::string& part) const {
    const auto at = parts_.find(part);
    return at != parts_.end() && document.load_string(at->second.c_str());
  }
  std::map<std::string, std::string> parts_;
};

std::vector<std::string> sheet_names(const std::string& bytes) { return WorkbookParts(bytes).sheet_names(); }

// A part of a workbook (a zip), "" when it has none such.
std::string workbook_part(const std::string& bytes, const std::string& name) { return WorkbookParts(bytes).part(name); }

TEST(XlsxReport, SheetNamesAreMadeValid) {
  WalkedRun run = two_phase_run();
  run.sheets.push_back(run.sheets[0]);
  run.sheets.push_back(run.sheets[0]);
  run.sheets.push_back(run.sheets[0]);
  // The name clashes with the workbook's own Components sheet, and Excel ignores case when it
  // compares names. The fixed name wins and the flowsheet takes the "(2)", although its sheet
  // comes first.
  run.sheets[0].name = "components";
  run.sheets[1].name = "a/b:c[d]*?";
  run.sheets[2].name = std::string(40, 'x');
  run.sheets[3].name = "";
  std::ostringstream book;
  write_xlsx(run, Units(), book);
  // Names are cut to 31 characters after the prefix is added. "All results " takes 12, which
  // leaves 19 for the flowsheet: 19 of the x's, and "Not on any flowsheet", with its 20
  // characters, loses the last one.
  EXPECT_EQ(sheet_names(book.str()),
            (std::vector<std::string>{"components (2)", "a_b_c_d___", std::string(31, 'x'), "Not on any flowsheet",
                                      "All results components", "All results a_b_c_d___",
                                      "All results " + std::string(19, 'x'), "All results Not on any flowshee",
                                      "Block summary", "Components", "Blocks", "Ports", "Errors"}));
}

// The rows the Errors sheet has from the workbook itself: place, message.
std::vector<std::pair<std::string, std::string>> workbook_notes(const WorkbookParts& book) {
  std::vector<std::pair<std::string, std::string>> notes;
  for (const std::string& name : book.sheet_names()) {
    // A prefix test, so that sheets on which a full Errors sheet goes on are read as well.
    if (name.rfind("Errors", 0) != 0) continue;
    const auto cells = book.cells(name);
    // Row 1 holds the headings, and the rows end at the first one without a cell in column A. That
    // column names the source of an entry; entries from the run itself are passed over.
    for (int row = 2; cells.count("A" + std::to_string(row)); ++row)
      if (cells.at("A" + std::to_string(row)) == "workbook")
        notes.emplace_back(cells.at("B" + std::to_string(row)), cells.at("D" + std::to_string(row)));
  }
  return notes;
}

TEST(XlsxReport, ATextLongerThanACellIsCutWithItsLengthAndNoted) {
  WalkedRun run = two_phase_run();
  // 40,000 characters as Excel counts them, the last 10,000 beyond U+FFFF (two each).
  const std::string long_value = std::string(20000, 'v') + [] {
    std::string astral;
    for (int i = 0; i < 10000; ++i) astral += "\xF0\x9F\x98\x80";
    return astral;
  }();
  // The first result of S1 is its mixture massflow, the first row under the headings of "All
  // results". With four label columns before the first stream it lands in E2.
  run.streams[0].results[0].value = long_value;
  const std::string report(100428, 'h');
  run.blocks = {{"B1", "", "Heater", "", {{"HTMLreport", report, "", ""}}, {}}};
  std::ostringstream out;
  write_xlsx(run, Units(), out);
  const WorkbookParts book(out.str());
  const std::string stream_cell = book.cells("All results").at("E2");
  const std::string mark = "\xE2\x80\xA6 [cut: 40,000 characters in all; --json and --csv write the whole text]";
  // Stops the test before the subtraction below, which is unsigned and would wrap round on a cell
  // shorter than the mark.
  ASSERT_GE(stream_cell.size(), mark.size());
  EXPECT_EQ(stream_cell.substr(stream_cell.size() - mark.size()), mark);
  EXPECT_EQ(stream_cell.substr(0, 20000), long_value.substr(0, 20000));
  // 32,767 UTF-16 units at most, never half a character: the astral run is cut whole characters short.
  size_t units = 0;
  // Counts UTF-16 units from UTF-8 bytes. Each byte that is not a continuation byte starts a
  // character and counts one; a lead byte from 0xF0 up starts a character beyond U+FFFF and counts
  // one more.
  for (unsigned char c : stream_cell) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  EXPECT_LE(units, 32767u);
  // One unit under the limit is allowed: when a single unit is left, a character that needs two
  // does not fit and must be left out whole.
  EXPECT_GE(units, 32766u);
  const std::string block_cell = book.cells("Blocks").at("F2");
  EXPECT_NE(block_cell.find("[cut: 100,428 characters in all;"), std::string::npos);
  // Each cell that was cut gets a note of its own, so the stream's text is listed twice, once for
  // the balance and once for "All results".
  EXPECT_EQ(workbook_notes(book),
            (std::vector<std::pair<std::string, std::string>>{
                {"sheet \"Main\" cell C12", "a text of 40,000 characters cut to the 32,767 a cell holds"},  // the balance
                {"sheet \"All results\" cell E2", "a text of 40,000 characters cut to the 32,767 a cell holds"},
                {"sheet \"Blocks\" cell F2", "a text of 100,428 characters cut to the 32,767 a cell holds"}}));
}

TEST(XlsxReport, RowsAndColumnsPastASheetsGoOnInSheetsOfTheirOwn) {
  WalkedRun run;
  for (int i = 0; i < 5; ++i) run.streams.push_back({"S" + std::to_string(i), "", {{"massflow", "1", "kg/s", ""}}});
  run.sheets = {{"Main", {}, {}}};
  for (size_t i = 0; i < run.streams.size(); ++i) run.sheets[0].streams.push_back({i, "", std::nullopt});
  std::vector<ResultValue> block_results(30, {"r", "1", "", ""});
  // The value is in the first result so that it lands in F2 of the first Blocks sheet, where it
  // must be kept as text and noted.
  block_results[0].value = "1e-320";  // subnormal: a cell would read 0
  run.blocks = {{"B1", "", "Heater", "", block_results, {{"failed", 2}}}};
  std::ostringstream out;
  // Fourteen rows a sheet (room for the balance's title block) and eight columns.
  write_xlsx(run, Units(), out, {14, 8, 32767});
  const WorkbookParts book(out.str());
  EXPECT_EQ(book.sheet_names(),
            (std::vector<std::string>{"Main", "All results", "All results (2)", "Block summary", "Components", "Blocks",
                                      "Blocks (2)", "Blocks (3)", "Ports", "Errors"}));
  // Four streams to a sheet beside the four label columns, each sheet with its headings.
  const auto all = book.cells("All results"), more = book.cells("All results (2)");
  // Eight columns less the four labels leave E to H for S0 to S3. S4 goes to column E of the
  // second sheet, with the labels repeated beside it.
  EXPECT_EQ(all.at("E1"), "S0");
  EXPECT_EQ(all.at("H1"), "S3");
  EXPECT_EQ(all.count("I1"), 0u);
  EXPECT_EQ(more.at("A1"), "Property");
  EXPECT_EQ(more.at("E1"), "S4");
  EXPECT_EQ(more.at("E2"), "1");
  // Thirteen rows under the headings of each sheet: 13 + 13 + 4 results.
  EXPECT_EQ(book.cells("Blocks").at("F2"), "1e-320");  // as text
  const auto last = book.cells("Blocks (3)");
  EXPECT_EQ(last.at("A1"), "Block");
  // The last sheet has its headings in row 1 and the four remaining results in rows 2 to 5, so F5
  // is filled and A6 must not exist.
  EXPECT_EQ(last.at("F5"), "1");
  EXPECT_EQ(last.count("A6"), 0u);
  using Note = std::pair<std::string, std::string>;
  // Each continuation names the sheet directly before it, so "Blocks (3)" refers to "Blocks (2)"
  // and a reader can follow the chain back.
  EXPECT_EQ(workbook_notes(book),
            (std::vector<Note>{
                {"sheet \"All results (2)\"", "holds streams 5 to 5 of sheet \"All results\", whose 8 columns are full"},
                {"sheet \"Blocks\" cell F2",
                 "the number 1e-320 is beyond what a cell holds as a number (2.2250738585072E-308 to "
                 "9.99999999999999E+307 in magnitude) and is its text"},
                {"sheet \"Blocks (2)\"", "goes on from sheet \"Blocks\", whose 14 rows are full"},
                {"sheet \"Blocks (3)\"", "goes on from sheet \"Blocks (2)\", whose 14 rows are full"}}));
}

// 352.815 K is 79.66500000000002 °C and 1.5 MPa 15.000000000000002 bar as doubles convert them.
TEST(Outputs, ConvertedValuesShowFifteenDigitsAndKeepTheirLastBitsForPrograms) {
  WalkedRun run;
  run.streams = {{"S", "", {{"temperature", "352.815", "K", ""}, {"pressure", "1500000", "Pa", ""}}}};
  run.sheets = {{"Main", {}, {{0, "", std::nullopt}}}};
  const Units engineering(UnitSet::engineering);
  std::ostringstream page, book, csv, json;
  write_html(run, engineering, page);
  EXPECT_NE(page.str().find("title=\"79.665\""), std::string::npos) << page.str();
  EXPECT_NE(page.str().find("title=\"15\""), std::string::npos);
  for (const char* noise : {"79.66500000000002", "15.000000000000002"}) {
    EXPECT_EQ(page.str().find(noise), std::string::npos) << noise;
    std::ostringstream text;
    print_report(run, engineering, text, {});
    EXPECT_EQ(text.str().find(noise), std::string::npos) << noise;
  }
  write_xlsx(run, engineering, book);
  // Every sheet that holds them (balance, all results) has them as the doubles nearest
  // 79.665 and 15; libxlsxwriter writes 16 digits, which read back as those.
  size_t temperatures = 0, pressures = 0;
  // Walks the sheets by their file number and stops at the first one that is missing, which relies
  // on the files being numbered without gaps.
  for (int index = 1;; ++index) {
    const std::string xml = workbook_part(book.str(), "xl/worksheets/sheet" + std::to_string(index) + ".xml");
    if (xml.empty()) break;
    pugi::xml_document sheet;
    ASSERT_TRUE(sheet.load_string(xml.c_str()));
    // A cell without a type attribute holds a number, so shared texts are left out of the
    // comparison.
    for (const auto& value : sheet.select_nodes("//c[not(@t)]/v")) {
      const std::optional<double> number = number_in(value.node().text().get());
      // Comparing an optional with a double is false when it is empty, so a text that does not
      // parse adds nothing; a match adds one.
      temperatures += number == 79.665;
      pressures += number == 15.0;
      // The two products of plain double arithmetic, 79.66500000000002 and 15.000000000000002,
      // must not be stored. Both are computed here in the same way as a conversion would, so the
      // comparison is exact to the last bit.
      EXPECT_TRUE(number != 352.815 - 273.15 && number != 1500000 * 1e-5) << value.node().text().get();
    }
  }
  EXPECT_GE(temperatures, 2u);
  EXPECT_GE(pressures, 2u);
  // CSV and JSON take the opposite side: they write enough digits for a program to read back
  // exactly the double that the conversion gave.
  write_csv(run, engineering, csv);
  EXPECT_NE(csv.str().find(",79.66500000000002,degC\r\n"), std::string::npos) << csv.str();
  EXPECT_NE(csv.str().find(",15.000000000000002,bar\r\n"), std::string::npos);
  write_json(run, engineering, json);
  EXPECT_NE(json.str().find("\"value\": 79.66500000000002,\n          \"unit\": \"degC\""), std::string::npos) << json.str();
}

// Names Excel would refuse, or take for one another, made names it takes.
TEST(XlsxReport, SheetNamesFollowExcelsRules) {
  // Each case lists the wanted names and what becomes of them, in order. Later names give way to
  // earlier ones, and letters are compared without case beyond ASCII too. The length limit of 31
  // counts UTF-16 units: 29 B's and an emoji make 29 + 2 = 31 and fit, while 30 + 2 = 32 do not,
  // so the emoji goes whole. A name left empty once its apostrophes are removed becomes "Sheet".
  const struct {
    std::vector<std::string> wanted, named;
  } cases[] = {
      {{std::string(30, 'A') + "'tail"}, {std::string(30, 'A')}},  // the 31-character cut ends in an apostrophe
      {{"'quoted'"}, {"quoted"}},
      {{"'"}, {"Sheet"}},
      {{"Ärger", "ärger", "ÄRGER"}, {"Ärger", "ärger (2)", "ÄRGER (3)"}},
      {{"ǅ x", "ǆ x", "Ǆ x"}, {"ǅ x", "ǆ x (2)", "Ǆ x (3)"}},  // one letter in title, lower and upper case
      {{"Σ", "σ"}, {"Σ", "σ (2)"}},
      {{"History", "history"}, {"History (2)", "history (3)"}},  // Excel keeps "History" for itself
      {{"a\x01\tb\x7f"}, {"a__b_"}},
      {{std::string(29, 'B') + "\U0001F525"}, {std::string(29, 'B') + "\U0001F525"}},  // 31 UTF-16 units
      {{std::string(30, 'B') + "\U0001F525"}, {std::string(30, 'B')}},                   // the pair kept whole
  };
  for (const auto& c : cases) {
    WalkedRun run = two_phase_run();
    // A copy and not a reference, because the list it comes from is cleared on the next line.
    const WalkedSheet sheet = run.sheets[0];
    run.sheets.clear();
    for (const std::string& name : c.wanted) {
      run.sheets.push_back(sheet);
      run.sheets.back().name = name;
    }
    std::ostringstream book;
    write_xlsx(run, Units(), book);
    std::vector<std::string> names = sheet_names(book.str());
    // The flowsheets' sheets come first, so this drops the workbook's own ones after them. A book
    // with too few sheets would be padded with empty names and fail the comparison.
    names.resize(c.named.size());
    EXPECT_EQ(names, c.named) << c.wanted.front();
  }
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the whole program in this process and keeps both streams apart, so a test can tell a report
// from an error message. A workbook comes back in out as raw bytes.
Outcome run_program(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = run_report(arguments, out, err);
  return {status, out.str(), err.str()};
}

// The reader's notices (a tag renamed, a graphics entry skipped) in every
// output that lists what went amiss: the text report, the JSON, the
// workbook's Errors sheet and the page.
TEST(ReportProgram, ReaderNoticesReachTheTextJsonWorkbookAndPage) {
  // Opened as binary so that the bytes, and with them the line numbers expected below, are the
  // same on every platform.
  std::ifstream in(dwsim_test::sample_path(), std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  // The first edit gives one object a tag that another one already has, the second adds a graphics
  // entry without a type. Neither adds a line, so the numbers 528 and 628 are those of the sample
  // file itself and must be changed along with it.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<Tag>HEATED</Tag>", "<Tag>feed</Tag>"}, {"</GraphicObjects>", "<GraphicObject /></GraphicObjects>"}}) {
    const size_t at = text.find(from);
    // If the sample no longer holds the text, the test must stop here: replacing at npos would
    // throw.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  const std::string path = dwsim_test::write_scratch_file("noticed.dwxml", text);
  const std::string renamed = "tag \"feed\" of \"MAT-HEATED\" is used by an earlier object too; renamed \"feed (2)\"";
  const std::string skipped = "graphics entry without a <Type>: skipped, as DWSIM skips a graphics entry it cannot load";

  // The width of 200 keeps each notice on one line; on a narrower page the wrapping would break
  // the text that is searched for.
  const Outcome report = run_program({"--width", "200", path});
  ASSERT_EQ(report.status, 0) << report.err;
  // In the order the reader met them: the graphics are read before the objects they name.
  EXPECT_NE(report.out.find("\nReader notices: 2\n  - /DWSIM_Simulation_Data/GraphicObjects/GraphicObject[8] (line 628): " +
                            skipped + "\n  - /DWSIM_Simulation_Data/GraphicObjects/GraphicObject[4]/Tag (line 528): " +
                            renamed + "\n"),
            std::string::npos)
      << report.out;

  const Outcome json = run_program({"--json", "-", path});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"message\": \"tag \\\"feed\\\" of \\\"MAT-HEATED\\\" is used by an earlier object too;"),
            std::string::npos)
      << json.out.substr(0, 1200);
  EXPECT_NE(json.out.find("\"place\": \"/DWSIM_Simulation_Data/GraphicObjects/GraphicObject[8] (line 628)\""),
            std::string::npos);

  const Outcome xlsx = run_program({"--xlsx", "-", path});
  ASSERT_EQ(xlsx.status, 0) << xlsx.err;
  const auto errors = WorkbookParts(xlsx.out).cells("Errors");
  std::vector<std::string> from_reader;
  for (int row = 2; errors.count("A" + std::to_string(row)); ++row)
    if (errors.at("A" + std::to_string(row)) == "reader") from_reader.push_back(errors.at("D" + std::to_string(row)));
  // The workbook lists the notices in the same order as the text report, the skipped entry before
  // the renamed tag.
  EXPECT_EQ(from_reader, (std::vector<std::string>{skipped, renamed}));

  const Outcome html = run_program({"--html", "-", path});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_NE(html.out.find("<section id=\"notices\">"), std::string::npos);
  EXPECT_NE(html.out.find("<td>graphics entry without a &lt;Type&gt;: skipped"), std::string::npos);
}

TEST(ReportProgram, EveryOutputGoesToStandardOutputAloneWithDash) {
  const std::string sample = dwsim_test::sample_path();
  const Outcome csv = run_program({"--csv", "-", sample});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Position 0 shows that nothing comes before the heading row, and the next check that the text
  // report is not added after the data.
  EXPECT_EQ(csv.out.rfind("flowsheet,kind,item,phase,property,component,value,unit\r\n", 0), 0u);
  EXPECT_EQ(csv.out.find("Run          "), std::string::npos);
  const Outcome xlsx = run_program({"--xlsx", "-", sample});
  ASSERT_EQ(xlsx.status, 0) << xlsx.err;
  EXPECT_EQ(sheet_names(xlsx.out).front(), "Main");
  const Outcome html = run_program({"--html", "-", "--units", "us", sample});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_EQ(html.out.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.out.find("°F"), std::string::npos);
  // Two outputs in one stream could not be told apart, so the program refuses them with status 2.
  // The pairs cover text formats as well as the binary workbook.
  for (const auto& pair : std::vector<std::pair<std::string, std::string>>{{"--csv", "--html"}, {"--xlsx", "--json"}}) {
    const Outcome both = run_program({pair.first, "-", pair.second, "-", sample});
    EXPECT_EQ(both.status, 2) << pair.first << " " << pair.second;
    EXPECT_NE(both.err.find("only one output can go to standard output"), std::string::npos);
  }
}

TEST(ReportProgram, UnitsAllAndWidthOptions) {
  const std::string sample = dwsim_test::sample_path();
  const Outcome engineering = run_program({"--units", "engineering", sample});
  ASSERT_EQ(engineering.status, 0) << engineering.err;
  // The default report labels this row "Temperature", while with --all it stands under the
  // results' own name, "temperature", in a wider column. Both must show the value converted from
  // 300 K.
  EXPECT_NE(engineering.out.find("Temperature        °C          26.85"), std::string::npos) << engineering.out;
  const Outcome everything = run_program({"--units", "engineering", "--all", sample});
  EXPECT_NE(everything.out.find("temperature        °C            26.85"), std::string::npos) << everything.out;
  EXPECT_NE(engineering.out.find("bar(a)"), std::string::npos);
  // A word that is not a unit set is taken as the name of a file, so the message has to say that
  // neither was found.
  const Outcome bad = run_program({"--units", "imperial", sample});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--units imperial: no unit set of this name (si, engineering, us) and no such file"),
            std::string::npos)
      << bad.err;
  // The refused argument is repeated in the message, so it has to be escaped like any other text
  // that goes to a terminal.
  const Outcome hostile = run_program({"--units", "x\x1b[2J", sample});
  EXPECT_EQ(hostile.err.find('\x1b'), std::string::npos);

  // The terminal's width is the default; --width wins over it.
  std::ostringstream narrow_out, narrow_err, wide_out, wide_err;
  ASSERT_EQ(run_report({sample}, narrow_out, narrow_err, false, 60), 0);
  ASSERT_EQ(run_report({"--width", "200", sample}, wide_out, wide_err, false, 60), 0);
  // At 60 columns the streams are spread over several pages, each with its own From line; at 200
  // columns they fit on one. More than one such line therefore shows that the terminal's width was
  // used.
  EXPECT_GT(lines_with(narrow_out.str(), "  From    "), 1u);
  EXPECT_EQ(lines_with(wide_out.str(), "  From    "), 1u);
  // The length is taken in bytes, which is never less than the columns used, so a line that passes
  // is surely narrow enough.
  std::istringstream lines(narrow_out.str());
  for (std::string line; std::getline(lines, line);)
    if (line.find("  From    ") != std::string::npos) { EXPECT_LE(line.size(), 60u) << line; }
}

TEST(ReportProgram, AUnitFileConvertsEveryOutputAndABadOneStopsTheRun) {
  const std::string sample = dwsim_test::sample_path();
  // Named by the process: another build's tests may run at the same time.
  const std::string stem = testing::TempDir() + "report-" + std::to_string(getpid());
  const std::string good = stem + "-plant.units", bad = stem + "-bad.units";
  // The stream is a temporary that is closed at the end of the statement, so the file is complete
  // before the program reads it.
  std::ofstream(good) << "# ours\nbase = engineering\npressure = kPa\n";
  std::ofstream(bad) << "pressure = kPa\n\nmass flow = m3/h\n";
  const Outcome text = run_program({"--units", good, sample});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("kPa"), std::string::npos);
  // Only pressure is overridden in the file; temperature still in °C shows that the rest comes
  // from the base set.
  EXPECT_NE(text.out.find("°C"), std::string::npos);
  const Outcome csv = run_program({"--units", good, "--csv", "-", sample});
  EXPECT_NE(csv.out.find(",kPa\r\n"), std::string::npos);
  EXPECT_NE(csv.out.find(",degC\r\n"), std::string::npos);
  const Outcome json = run_program({"--units", good, "--json", "-", sample});
  // The JSON names the unit file by the path it was given, since such a set has no name of its
  // own.
  EXPECT_NE(json.out.find("\"units\": \"" + good + "\""), std::string::npos);

  const Outcome refused = run_program({"--units", bad, "--csv", "-", sample});
  EXPECT_EQ(refused.status, 2);
  // The unit file is checked before any output begins, so a refused run leaves not even a heading
  // row behind.
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "tqmapper-report: --units " + bad + ":3: mass flow: \"m3/h\" is a unit of volumetric flow, not of mass flow\n");
  std::remove(good.c_str());
  std::remove(bad.c_str());
}

TEST(ReportProgram, CsvByteOrderMarkOnlyWhenAsked) {
  const std::string sample = dwsim_test::sample_path();
  const Outcome plain = run_program({"--csv", "-", sample});
  EXPECT_EQ(plain.out.rfind("flowsheet,", 0), 0u);
  const Outcome marked = run_program({"--csv", "-", "--csv-bom", sample});
  ASSERT_EQ(marked.status, 0) << marked.err;
  // The mark is the three bytes of U+FEFF in UTF-8, put before a file that is otherwise the same
  // byte for byte.
  EXPECT_EQ(marked.out, "\xEF\xBB\xBF" + plain.out);
}

}  // namespace
}  // namespace tqmapper::report
