// Two runs compared: the tolerance rule, which rows are matched with which,
// and --compare as the program runs it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dwsim/test_support.h"
#include "report/compare.h"
#include "report/report_program.h"

namespace tqmapper::report {
namespace {

// std::to_string writes six decimals, so 1 and 1 + 1e-7 share the text "1.000000", and 1e-12 reads
// "0.000000" like 0. Cases with two numbers therefore turn on `number`, not on the text.
ShownResult number(double value) {
  ShownResult result;
  result.number = value;
  result.text = std::to_string(value);
  return result;
}

// Leaves `number` unset, which sends values_differ to the texts. Against number(1), whose text is
// "1.000000", the text "1" therefore differs.
ShownResult text(const char* value) {
  ShownResult result;
  result.text = value;
  return result;
}

TEST(Compare, NumbersDifferBeyondTheToleranceEitherWayRound) {
  // With tolerances of 1e9, NaN and the infinities would pass as equal if they reached the
  // subtraction, so those cases prove that they are settled earlier. For -5 and 5 the distance
  // equals the absolute 10, which is still within it.
  const struct {
    ShownResult a, b;
    Tolerance tolerance;
    bool differ;
  } cases[] = {
      {number(1), number(1 + 1e-7), {1e-6, 0}, false},
      {number(1), number(1.00001), {1e-6, 0}, true},
      {number(100), number(101), {0.01, 0}, false},  // 1 is 1% of the larger, 101
      {number(100), number(101.5), {0.01, 0}, true},
      {number(0), number(1e-12), {1e-6, 0}, true},
      {number(0), number(1e-12), {1e-6, 1e-9}, false},
      {number(-5), number(5), {1e-6, 10}, false},
      {number(std::nan("")), number(std::nan("")), {}, false},
      {number(std::nan("")), number(1), {1e9, 1e9}, true},
      {number(INFINITY), number(INFINITY), {}, false},
      {number(INFINITY), number(-INFINITY), {1e9, 1e9}, true},
      {number(INFINITY), number(1e308), {1e9, 1e9}, true},
      {text("CH4"), text("CH4"), {}, false},
      {text("CH4"), text("ch4"), {}, true},
      {number(1), text("1"), {}, true},  // a text is never a number
  };
  // Both orders are tried because the tolerance is taken of the larger value, not of the first,
  // and the answer must not depend on which run is A.
  for (const auto& c : cases) {
    EXPECT_EQ(values_differ(c.a, c.b, c.tolerance), c.differ) << c.a.text << " " << c.b.text;
    EXPECT_EQ(values_differ(c.b, c.a, c.tolerance), c.differ) << c.b.text << " " << c.a.text;
  }
}

// A component may file a name twice; each stream result has a unit.
WalkedRun run_of(std::vector<ResultValue> component_results, std::vector<WalkedStream> streams) {
  // Builds a run with one component, H2O, and one sheet, Main, that holds the given streams in
  // order.
  WalkedRun run;
  run.file = "run.dwxmz";
  run.components = {{"H2O", "", std::move(component_results)}};
  run.streams = std::move(streams);
  WalkedSheet sheet{"Main", {}, {}};
  // A sheet refers to its streams by index into run.streams. The size is read from there because
  // `streams` has been moved from.
  for (size_t i = 0; i < run.streams.size(); ++i) sheet.streams.push_back({i, "", std::nullopt});
  run.sheets = {sheet};
  return run;
}

// The first Name is equal in both runs and so must not be listed. The rest gives two changed
// values, a value whose unit differs, and a stream that only one run has on either side.
TEST(Compare, MatchesRowsByTheirKeysInOrderAndListsTheRest) {
  const WalkedRun a = run_of({{"Name", "water", "", ""}, {"Name", "aqua", "", ""}},
                             {{"S1", "", {{"temperature", "300", "K", ""}, {"Vapor.MolarFlow", "2", "mol/s", "H2O"}}},
                              {"S2", "", {{"pressure", "1e5", "Pa", ""}}}});
  const WalkedRun b = run_of({{"Name", "water", "", ""}, {"Name", "agua", "", ""}},
                             {{"S1", "", {{"temperature", "330", "K", ""}, {"Vapor.MolarFlow", "2", "kmol/h", "H2O"}}},
                              {"S3", "", {{"pressure", "1e5", "Pa", ""}}}});
  // Units() leaves these values in the units they were given in; only the writing changes, "1e5"
  // becoming "1e+05".
  const Comparison comparison = compare_runs(a, b, Units(), Tolerance{});
  // An expected difference as plain texts; an empty a or b means that the run has no such value.
  struct Row {
    Difference difference;
    std::string item, phase, property, unit, a, b;
  };
  // A's rows come first in A's order, changed or only in A, then the rows of B that were not
  // taken. The result name "Vapor.MolarFlow" is expected back as phase Vapor and property
  // MolarFlow.
  const std::vector<Row> expected = {
      {Difference::changed, "H2O", "", "Name", "", "aqua", "agua"},  // the second Name with the second
      {Difference::changed, "S1", "", "temperature", "K", "300", "330"},
      {Difference::only_in_a, "S1", "Vapor", "MolarFlow", "mol/s", "2", ""},  // another unit: another value
      {Difference::only_in_a, "S2", "", "pressure", "Pa", "1e+05", ""},
      {Difference::only_in_b, "S1", "Vapor", "MolarFlow", "kmol/h", "", "2"},
      {Difference::only_in_b, "S3", "", "pressure", "Pa", "", "1e+05"},
  };
  // Ends the test on a wrong count, since the loop below indexes comparison.values by the expected
  // rows.
  ASSERT_EQ(comparison.values.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ComparedValue& got = comparison.values[i];
    const Row& want = expected[i];
    EXPECT_EQ(got.difference, want.difference) << i;
    // The bars keep neighbouring fields apart, so a text that slips from phase to property is
    // noticed.
    EXPECT_EQ(got.item + "|" + got.phase + "|" + got.property + "|" + got.unit,
              want.item + "|" + want.phase + "|" + want.property + "|" + want.unit) << i;
    EXPECT_EQ(got.a ? got.a->text : "", want.a) << i;
    EXPECT_EQ(got.b ? got.b->text : "", want.b) << i;
  }
  // (330 - 300) / 300.
  EXPECT_DOUBLE_EQ(comparison.values[1].relative_change, 0.1);
  EXPECT_TRUE(std::isnan(comparison.values[0].relative_change));  // texts
  EXPECT_EQ(comparison.changed, 2u);
  EXPECT_EQ(comparison.only_in_a, 2u);
  EXPECT_EQ(comparison.only_in_b, 2u);

  std::ostringstream csv;
  write_comparison_csv(comparison, csv);
  // Takes the output up to its second line break: the heading and the first difference. That row
  // ends in a comma because two names have no relative change, and starts with one because a
  // component's row names no flowsheet.
  EXPECT_EQ(csv.str().substr(0, csv.str().find("\r\n", csv.str().find("\r\n") + 2)),
            "flowsheet,kind,item,phase,property,component,unit,difference,a,b,relative_change\r\n"
            ",component,H2O,,Name,,,changed,aqua,agua,");
  EXPECT_NE(csv.str().find("Main,stream,S1,,temperature,,K,changed,300,330,0.1\r\n"), std::string::npos);
}

// The infinity takes its sign from the new value: 0 to -3 falls, so it is negative. No relative
// tolerance below 1 could hide this change, as it is measured against 3, the larger size.
TEST(Compare, AZeroThatBecomesANumberChangesWithoutBound) {
  const WalkedRun a = run_of({}, {{"S1", "", {{"massflow", "0", "kg/s", ""}}}});
  const WalkedRun b = run_of({}, {{"S1", "", {{"massflow", "-3", "kg/s", ""}}}});
  const Comparison comparison = compare_runs(a, b, Units(), Tolerance{});
  ASSERT_EQ(comparison.values.size(), 1u);
  EXPECT_EQ(comparison.values[0].relative_change, -INFINITY);
}

// Moves on by one character after a find, so overlapping ones count too.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Runs the report program inside the test, on string streams. Each call overwrites `status`;
// `err_text` may stay null when the messages do not matter.
std::string program(const std::vector<std::string>& arguments, int& status, std::string* err_text = nullptr) {
  std::ostringstream out, err;
  status = run_report(arguments, out, err);
  if (err_text) *err_text = err.str();
  return out.str();
}

// Compares a file with itself, then with a copy in which one temperature is changed, then the same
// pair again under a tolerance wide enough to cover the change.
TEST(CompareProgram, PrintsTheDifferencesOfTwoFiles) {
  const std::string sample = dwsim_test::sample_path();
  int status = 0;
  const std::string same = program({"--compare", sample, sample}, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(same.find("No differences.\n"), std::string::npos) << same;

  // The same sample with one saved value changed and its copy's own file name.
  std::ifstream in(sample, std::ios::binary);
  std::string document(std::istreambuf_iterator<char>(in), {});
  const std::string saved = "<temperature>360</temperature>";
  // replace() throws when given npos as its position, so a sample without this element ends the
  // test here.
  ASSERT_NE(document.find(saved), std::string::npos);
  // 396 is 1.1 times 360, which gives the relative change of 0.1 looked for below.
  document.replace(document.find(saved), saved.size(), "<temperature>396</temperature>");
  const std::string changed = dwsim_test::write_scratch_file("compare-changed.dwxml", document);
  const std::string text = program({"--compare", "--units", "engineering", sample, changed}, status);
  EXPECT_EQ(status, 0);
  // The reader gives the stream's phases the temperature saved for the stream.
  EXPECT_NE(text.find("3 changed, 0 only in A, 0 only in B"), std::string::npos) << text;
  // One row for each of the three changed values, all naming the same item.
  EXPECT_EQ(occurrences(text, "HEATED"), 3u) << text;
  // The newline ties the match to the last column, Relative change; it works because trailing
  // blanks are trimmed from the lines.
  EXPECT_EQ(occurrences(text, "+0.1\n"), 3u) << text;  // (396 - 360) / 360 in kelvins, not in degrees Celsius
  std::string err;
  // The allowed distance is now 0.1 * 396 = 39.6, more than the 36 between the two temperatures.
  const std::string tolerant = program({"--compare", "--rtol", "0.1", sample, changed}, status, &err);
  EXPECT_NE(tolerant.find("No differences."), std::string::npos) << tolerant << err;
}

// Status 2 goes with arguments the program will not take, an unknown file type among them, and 1
// with a file of a known type that cannot be opened.
TEST(CompareProgram, RefusesWhatItCannotDo) {
  const std::string sample = dwsim_test::sample_path();
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"--compare", sample}, 2, "--compare needs two run files"},
      {{sample, sample}, 2, "--compare compares two"},
      {{"--compare", "--json", "out.json", sample, sample}, 2, "--compare writes text and --csv only, not --json"},
      {{"--compare", "--rtol", "-1", sample, sample}, 2, "--rtol wants a number of at least 0"},
      {{"--compare", "--atol", "x", sample, sample}, 2, "--atol wants a number of at least 0"},
      {{"--compare", sample, sample, sample}, 2, "too many run files"},
      {{"--compare", sample, "other.txt"}, 2, "other.txt: no reader for this file type"},
      {{"--compare", sample, "/no/such/run.dwxml"}, 1, "/no/such/run.dwxml"},
  };
  // `message` need only occur somewhere in the error output. The last check makes sure that a
  // refusal does not also report the runs as equal.
  for (const auto& c : cases) {
    int status = 0;
    std::string err;
    const std::string out = program(c.arguments, status, &err);
    EXPECT_EQ(status, c.status) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(out.find("No differences"), std::string::npos) << c.message;
  }
}

}  // namespace
}  // namespace tqmapper::report
