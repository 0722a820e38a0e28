// XmlDocument on hostile shapes of text: the parse stays within its budget
// (counted from pugixml's own allocations here), places and lines stay right
// and cheap in long lists, and messages stay short whatever the text holds.

#include "dwsim/xml_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "dwsim/format_error.h"
#include "dwsim/test_support.h"
#include "dwsim/work_meter.h"

namespace tqmapper::dwsim {
namespace {

// pugixml's heap in this test program, counted beneath the reader's budget
// (which passes its allocations on to these).
struct PugixmlHeap {
  static inline size_t live = 0;
  static inline size_t peak = 0;
  static constexpr size_t kHeader = alignof(std::max_align_t);

  static void* allocate(size_t size) {
    auto* block = static_cast<char*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    live += size;
    if (live > peak) peak = live;
    return block + kHeader;
  }
  static void deallocate(void* pointer) {
    if (pointer == nullptr) return;
    char* block = static_cast<char*>(pointer) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    live -= size;
    std::free(block);
  }
};

[[maybe_unused]] const bool counted = [] {
  pugi::set_memory_management_functions(PugixmlHeap::allocate, PugixmlHeap::deallocate);
  return true;
}();

std::string repeated(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string document_of(const std::string& inner) {
  return "<DWSIM_Simulation_Data>" + inner + "</DWSIM_Simulation_Data>";
}

// The FormatError a document gives, or "" when it parses.
std::string refusal(const std::string& xml) {
  try {
    XmlDocument document(xml, "f.dwxml");
  } catch (const FormatError& error) {
    return error.what();
  }
  return {};
}

struct BudgetCase {
  const char* name;
  std::string xml;
};

// Tiny elements, deep nesting and bare lines all cost more memory than their
// text: past the budget each is refused with the budget's message, having
// taken no more than the budget (and the text) from pugixml.
TEST(ParseBudget, RefusesNodeBombsAtTheBudget) {
  const BudgetCase cases[] = {
      {"tiny_elements", document_of(repeated("<a/>", size_t{2} << 20))},
      {"deep_nesting", document_of(repeated("<a>", 1'000'000) + repeated("</a>", 1'000'000))},
      {"tiny_attributes", document_of(repeated("<a b='' c='' d=''/>", 600'000))},
      {"bare_lines", document_of(std::string(40u << 20, '\n'))},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    PugixmlHeap::peak = PugixmlHeap::live;
    const size_t before = PugixmlHeap::live;
    const std::string message = refusal(test.xml);
    EXPECT_NE(message.find("f.dwxml: document: parsing it would take more than"), std::string::npos) << message;
    EXPECT_NE(message.find("budget of 3 bytes for each byte of the document plus 32 MiB"), std::string::npos);
    EXPECT_LE(PugixmlHeap::peak - before, test.xml.size() + parse_budget(test.xml.size()) + (64u << 10));
    EXPECT_EQ(PugixmlHeap::live, before) << "the refused parse left memory behind";
  }
}

// DWSIM's own documents take under half the budget, allowance aside.
TEST(ParseBudget, SharedCasesAreWellWithinIt) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  for (const auto& name : dwsim_test::case_names()) {
    const std::string xml = dwsim_test::unzip_document(dwsim_test::case_path(name));
    const XmlDocument document(xml, name);
    const double per_byte = static_cast<double>(document.parse_bytes()) / static_cast<double>(xml.size());
    EXPECT_LT(per_byte, 1.5) << name;
  }
}

TEST(ParseBudget, ADeepDocumentWithinItIsRead) {
  const std::string xml = document_of(repeated("<a>", 100'000) + repeated("</a>", 100'000));
  const XmlDocument document(xml, "f.dwxml");
  EXPECT_LE(document.parse_bytes(), parse_budget(xml.size()));
  EXPECT_GT(document.parse_bytes(), 100'000u * 64);  // the tree was counted
}

// In-place parsing rewrites the text (entities, line ends, white space in
// attributes); lines come from the text as read.
TEST(Place, LinesAreThoseOfTheTextAsWritten) {
  const std::string xml =
      "<DWSIM_Simulation_Data>\r\n<a x=\"1\n2\n3\">&amp;&lt;\r\n&#10;</a>\n<b\n/>\n<b/><c>&#x41;\n</c><d/>"
      "</DWSIM_Simulation_Data>";
  const XmlDocument document(xml, "f.dwxml");
  const pugi::xml_node root = document.root();
  EXPECT_EQ(document.place(root), "/DWSIM_Simulation_Data (line 1)");
  EXPECT_EQ(document.place(root.child("a")), "/DWSIM_Simulation_Data/a (line 2)");
  EXPECT_EQ(document.place(root.child("b")), "/DWSIM_Simulation_Data/b[1] (line 6)");
  EXPECT_EQ(document.place(root.child("b").next_sibling("b")), "/DWSIM_Simulation_Data/b[2] (line 8)");
  EXPECT_EQ(document.place(root.child("d")), "/DWSIM_Simulation_Data/d (line 9)");
  EXPECT_EQ(document.text(root.child("a")), "&<\n\n");
}

// A place in a list of N siblings costs a bounded number of steps, not N:
// naming every element of the list is linear in its length.
TEST(Place, NamingEveryElementOfALongListIsLinear) {
  const auto steps_to_name_all = [](size_t count) {
    const std::string xml = document_of(repeated("<Other/><S/>", count) + "<Lone/>");
    const XmlDocument document(xml, "f.dwxml");
    look_up_steps = 0;
    std::string last;
    for (auto node : document.root().children()) last = document.place(node);
    EXPECT_EQ(last, "/DWSIM_Simulation_Data/Lone (line 1)");
    EXPECT_EQ(document.place(document.root().last_child().previous_sibling()),
              "/DWSIM_Simulation_Data/S[" + std::to_string(count) + "] (line 1)");
    return look_up_steps;
  };
  const uint64_t small = steps_to_name_all(5'000);
  const uint64_t large = steps_to_name_all(20'000);
  EXPECT_LE(large, small * 9 / 2) << small << " steps for 10,000 elements, " << large << " for 40,000";
}

TEST(Place, ADeepPathIsShortened) {
  const std::string xml =
      document_of(repeated("<a>", 50'000) + "<Name>FE&#0;ED</Name>" + repeated("</a>", 50'000));
  const std::string message = refusal(xml);
  EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
  EXPECT_NE(message.find("f.dwxml: /DWSIM_Simulation_Data/a/a/a/a/a/a/a/.../a/a/a/a/a/a/a/Name (line 1): "),
            std::string::npos)
      << message;
}

// pugixml does not check names for UTF-8: a place quotes each name, so that a
// message stays UTF-8 (the reader hands it on as Text, which would mend it
// unseen into another message).
TEST(Place, NamesInItAreQuoted) {
  const XmlDocument document(document_of("<D\xAB\xACta><Z>a</Z></D\xAB\xACta>"), "f.dwxml");
  EXPECT_EQ(document.place(document.root().first_child().child("Z")),
            "/DWSIM_Simulation_Data/D\\xAB\\xACta/Z (line 1)");
}

// XML allows no NUL, and pugixml would end the name there ("FE&#0;ED" read
// as "FE"): the file is refused with the element and line.
TEST(NulReference, IsRefusedWithItsPlace) {
  const struct {
    const char* inner;
    const char* place;
  } cases[] = {
      {"<Tag>FE&#0;ED</Tag>", "/DWSIM_Simulation_Data/Tag (line 2)"},
      {"<Tag>&#x0;</Tag>", "/DWSIM_Simulation_Data/Tag (line 2)"},
      {"<Tag>a&#000;</Tag>", "/DWSIM_Simulation_Data/Tag (line 2)"},
      {"<C><Connector AttachedToObjID=\"V&#0;1\"/></C>", "/DWSIM_Simulation_Data/C/Connector (line 2)"},
      {"<Tag>x</Tag>\n&#0;", "/DWSIM_Simulation_Data/Tag (line 2)"},  // in the root's text: the element before
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.inner);
    const std::string message = refusal(document_of(std::string("\n") + test.inner));
    EXPECT_EQ(message.rfind(std::string("f.dwxml: ") + test.place + ": holds the character reference &#0;", 0), 0u)
        << message;
    EXPECT_NE(message.find("XML allows no NUL character"), std::string::npos);
  }
  for (const char* fine : {"<Tag>&#10;&#x30;&#48;</Tag>", "<Tag>&#0</Tag>", "<Tag>&amp;#0;</Tag>"})
    EXPECT_EQ(refusal(document_of(fine)), "") << fine;
}

// Messages quote a short excerpt of the value, near the fault.
TEST(Messages, QuoteABoundedExcerpt) {
  const std::string spaces(5u << 20, ' ');
  const std::string long_name(100'000, 'Y');
  const auto x_coordinate = [](const XmlDocument& document) { document.finite_number_of_child(document.root(), "X"); };
  const struct {
    std::string inner;
    std::function<void(const XmlDocument&)> read;
    const char* part;
  } cases[] = {
      {"<X>" + spaces + "NaN" + spaces + "</X>", x_coordinate, "expected a finite number, found \"NaN\""},
      {"<X>" + std::string(5u << 20, 'h') + "</X>", x_coordinate, "expected a number, found \"hhhhhhhhhh"},
      {"<X>" + std::string(1'000'000, '1') + "\xFF</X>", x_coordinate, "not valid UTF-8 (byte 1000000: \"...1111"},
      {"<" + long_name + "><Z>a</Z></" + long_name + ">",
       [](const XmlDocument& document) { document.number(document.root().first_child().child("Z")); }, "YYYY.../Z (line 1)"},
  };
  for (const auto& test : cases) {
    const XmlDocument document(document_of(test.inner), "f.dwxml");
    std::string message;
    try {
      test.read(document);
    } catch (const FormatError& error) {
      message = error.what();
    }
    EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
    EXPECT_NE(message.find(test.part), std::string::npos) << message.substr(0, 300);
  }
}

}  // namespace
}  // namespace tqmapper::dwsim
