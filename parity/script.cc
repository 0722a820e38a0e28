/*
 * Interprets a table of statements, one per line, and writes their results as text that can be
 * compared between backends. Runner parses a line, maps its names to numbered slots, has the
 * Backend act on those slots, then reads them back and prints them through describe. Slot numbers
 * start at 0 in each case and only grow within it, so no variable outlives its case. Floats travel
 * as raw bits. The first line that cannot be read ends the run.
 */
#include "script.h"

#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

namespace parity {
namespace {

// Pads with zeros to at least the given width: hex(0x41, 4) is "0041". The buffer has room for the
// 16 digits of a full 64-bit value.
std::string hex(uint64_t v, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(v));
  return buffer;
}

template <class Float>
std::string shortest(Float v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\u" + hex(c, 4);
    }
  }
  return out + "\"";
}

// Taking '\r' off as well lets a table with CRLF line ends read the same as one with LF.
std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool is_name(const std::string& s) {
  if (s.empty()) return false;
  // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte can be.
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// The arguments of a call: comma-separated, commas inside quotes kept.
std::vector<std::string> split_arguments(const std::string& s) {
  std::vector<std::string> parts;
  std::string current;
  bool in_text = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // An escaped character is copied together with its backslash, so \" does not end the text;
    // parse_text resolves the escapes later.
    if (in_text && c == '\\' && i + 1 < s.size()) {
      current += c;
      current += s[++i];
      continue;
    }
    if (c == '"') in_text = !in_text;
    if (c == ',' && !in_text) {
      parts.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // Blank input gives no arguments, but a trailing comma gives an empty last one: "i2:1," splits
  // into "i2:1" and "". parse_literal refuses the empty part, so the statement counts as
  // malformed.
  if (!trim(current).empty() || !parts.empty()) parts.push_back(trim(current));
  return parts;
}

// Reads the notation that quoted writes. The characters between the outer quotes are appended to
// out, which is expected to be empty.
bool parse_text(const std::string& s, std::u16string& out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') {
      out += static_cast<unsigned char>(s[i]);
      continue;
    }
    if (++i + 1 >= s.size() + 1) return false;
    if (s[i] == 'u') {
      if (i + 4 >= s.size()) return false;
      out += static_cast<char16_t>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      out += static_cast<unsigned char>(s[i]);
    }
  }
  return true;
}

// Takes a decimal number or, after '#', the bits in hexadecimal: r4:1 and r4:#3F800000 both give
// 0x3F800000. The second form can express NaN payloads. A decimal has to be used up to its last
// character, so 1.5x is refused.
template <class Float, class Bits>
bool parse_float(const std::string& s, uint64_t& bits) {
  if (!s.empty() && s[0] == '#') {
    bits = std::stoull(s.substr(1), nullptr, 16);
    return true;
  }
  Float v{};
  const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
  Bits b;
  std::memcpy(&b, &v, sizeof b);
  bits = b;
  return true;
}

bool parse_literal(const std::string& s, Value& v) {
  const size_t colon = s.find(':');
  const std::string tag = colon == std::string::npos ? s : s.substr(0, colon), rest = colon == std::string::npos ? "" : s.substr(colon + 1);
  try {
    // Text is recognised before the tag is looked at, since it may contain a colon itself: "i2:5"
    // in quotes is a string.
    if (!s.empty() && s[0] == '"') {
      v.kind = Value::Text;
      return parse_text(s, v.text);
    }
    if (s == "empty") v.kind = Value::Empty;
    else if (s == "null") v.kind = Value::Null;
    else if (s == "missing") v.kind = Value::Missing;
    else if (s == "nothing") v.kind = Value::Object;
    else if (tag == "i2") v = Value::number(Value::Int16, std::stoll(rest));
    else if (tag == "i4") v = Value::number(Value::Int32, std::stoll(rest));
    else if (tag == "bool") v = Value::number(Value::Bool16, std::stoll(rest));
    else if (tag == "r4") { v.kind = Value::Float32; return parse_float<float, uint32_t>(rest, v.bits); }
    else if (tag == "r8") { v.kind = Value::Float64; return parse_float<double, uint64_t>(rest, v.bits); }
    else if (tag == "date") { v.kind = Value::Date; return parse_float<double, uint64_t>(rest, v.bits); }
    else return false;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Holds the state of one run. variables_ maps names to slots, while literals and call results use
// slots without a name; slots_ is always the number given out in the current case.
class Runner {
 public:
  Runner(Backend& backend, std::string& out) : backend_(backend), out_(out) {}

  bool run(const std::string& table) {
    std::istringstream lines(table);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      line = trim(line);
      if (line.empty() || line[0] == '#') continue;
      if (line.rfind("case ", 0) == 0) {
        start_case(trim(line.substr(5)));
        continue;
      }
      if (case_.empty()) return malformed(number, "a statement before the first case");
      // The statement is echoed before it runs, so a malformed line appears in the output ahead of
      // the message about it.
      out_ += case_ + ": " + line + " -> ";
      if (!statement(line)) return malformed(number, "cannot read it");
      out_ += "\n";
    }
    // Empties the last case's slots as every new case does; an empty name is neither counted nor
    // printed.
    start_case("");
    out_ += "PARITY-END cases=" + std::to_string(cases_) + "\n";
    return true;
  }

 private:
  bool malformed(int number, const char* why) {
    out_ += "\nmalformed table, line " + std::to_string(number) + ": " + why + "\n";
    return false;
  }

  // The backend's slots and the name map have to be reset together, since the map's numbers mean
  // nothing once the slots are gone.
  void start_case(const std::string& name) {
    backend_.clear();
    variables_.clear();
    slots_ = 0;
    backend_.resize(0);
    case_ = name;
    if (!name.empty()) {
      ++cases_;
      out_ += "case " + name + "\n";
    }
  }

  // An unknown name is not an error: its first use gives it a new slot, even when it is only read.
  int variable(const std::string& name) {
    auto found = variables_.find(name);
    if (found != variables_.end()) return found->second;
    const int index = next_slot();
    variables_.emplace(name, index);
    return index;
  }
  int next_slot() {
    const int index = slots_++;
    // The backend grows before the number is handed out, so a returned slot can be used at once.
    backend_.resize(slots_);
    return index;
  }

  // A call's argument: a variable, or a literal in a slot of its own.
  bool argument(const std::string& s, Argument& a) {
    if (s.size() > 1 && (s[0] == '$' || s[0] == '&') && is_name(s.substr(1))) {
      a = {variable(s.substr(1)), s[0] == '&'};
      // Remembered so that report can print the variable after the call, when the member may have
      // changed it.
      if (a.by_reference) by_reference_.push_back(s.substr(1));
      return true;
    }
    Value literal;
    if (!parse_literal(s, literal)) return false;
    a = {next_slot(), false};
    backend_.assign(a.variable, literal);
    return true;
  }

  // Ends the output of one statement: the result variable's value, or "done" without one, or the
  // failure code in eight hex digits. By-reference variables follow even after a failure, and
  // their list is emptied for the next statement.
  void report(const Outcome& o, int result) {
    switch (o.kind) {
      case Outcome::Ok: out_ += result >= 0 ? describe_variable(result) : "done"; break;
      case Outcome::MemberFailed: out_ += "FAIL " + hex(o.status, 8); break;
      case Outcome::DispatchFailed: out_ += "STATUS " + hex(o.status, 8); break;
    }
    for (const std::string& name : by_reference_) out_ += " | " + name + "=" + describe_variable(variable(name));
    by_reference_.clear();
  }

  // An object is named by the first other variable that holds it.
  std::string describe_variable(int index) {
    const Value v = backend_.read(index);
    std::string text = describe(v);
    if (v.kind == Value::Object && v.object) {
      // The map is sorted by name, so "first" means alphabetical order and the output does not
      // depend on when variables were created. Unnamed slots are not searched.
      for (const auto& [name, other] : variables_) {
        if (other == index) continue;
        const Value o = backend_.read(other);
        if (o.kind == Value::Object && o.object == v.object) return text + " =" + name;
      }
    }
    return text;
  }

  bool statement(const std::string& line) {
    std::string target_name, rhs = line;
    const size_t equals = line.find(" = ");
    // The " = " counts only if no quote comes before it. In `g.Find "a = b"` it belongs to the
    // text, and the line is a plain call. Without a quote, find gives npos, which is larger than
    // any position.
    if (equals != std::string::npos && line.find('"') > equals) {
      target_name = trim(line.substr(0, equals));
      rhs = trim(line.substr(equals + 3));
    }
    // obj.Member = value: a property write.
    if (!target_name.empty() && target_name.find('.') != std::string::npos) {
      const size_t dot = target_name.find('.');
      const std::string object = target_name.substr(0, dot), member = target_name.substr(dot + 1);
      Argument value{};
      if (!is_name(object) || !is_name(member) || !argument(rhs, value)) return false;
      report(backend_.call(-1, variable(object), widen(member), CallKind::Put, {value}), -1);
      return true;
    }
    if (!target_name.empty() && !is_name(target_name)) return false;
    const int result = target_name.empty() ? -1 : variable(target_name);
    const std::string word = rhs.substr(0, rhs.find(' '));
    const std::string operand = rhs.find(' ') == std::string::npos ? "" : trim(rhs.substr(rhs.find(' ') + 1));
    if (result >= 0 && word == "new") {
      report(backend_.create(result, operand), result);
      return true;
    }
    if (result >= 0 && word == "newenum" && is_name(operand)) {
      report(backend_.new_enum(result, variable(operand)), result);
      return true;
    }
    if (result >= 0 && word == "next" && is_name(operand)) {
      bool fetched = false;
      const Outcome o = backend_.next(result, variable(operand), fetched);
      // Running out of elements is a success with nothing fetched; "end" keeps it apart from an
      // element that is Empty.
      if (o.kind == Outcome::Ok && !fetched) out_ += "end";
      else report(o, result);
      return true;
    }
    const size_t dot = word.find('.');
    // A dot alone does not make a call: in `x = r4:1.5` the part before it is "r4:1", which is not
    // a name because of the colon, so the line is an assignment.
    if (dot == std::string::npos || !is_name(word.substr(0, dot))) {
      // v = value
      Value literal;
      // A bare value with no variable to take it is malformed.
      if (result < 0) return false;
      if (rhs.size() > 1 && rhs[0] == '$' && is_name(rhs.substr(1))) {
        backend_.copy(result, variable(rhs.substr(1)));
      } else {
        if (!parse_literal(rhs, literal)) return false;
        backend_.assign(result, literal);
      }
      out_ += describe_variable(result);
      return true;
    }
    const std::string object = word.substr(0, dot), member = word.substr(dot + 1);
    if (!is_name(object) || !is_name(member)) return false;
    std::vector<Argument> arguments;
    for (const std::string& a : split_arguments(operand)) {
      Argument parsed{};
      if (!argument(a, parsed)) return false;
      arguments.push_back(parsed);
    }
    // The result of a call goes to a slot of its own first: `v = v.Item(1)` reads v.
    const int landing = result >= 0 ? next_slot() : -1;
    const Outcome o =
        backend_.call(landing, variable(object), widen(member), result >= 0 ? CallKind::Get : CallKind::Method, arguments);
    // A failed call leaves the target variable with its old value.
    if (o.kind == Outcome::Ok && result >= 0) backend_.copy(result, landing);
    // The extra slot lives until the case ends, so it is overwritten; a returned object would
    // otherwise be held there after its variable had let go of it.
    if (landing >= 0) backend_.assign(landing, Value{});
    report(o, result);
    return true;
  }

  // Widens byte by byte, which is enough here because is_name has already checked the member
  // names.
  static std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  Backend& backend_;
  std::string& out_;
  std::string case_;
  int cases_ = 0;
  int slots_ = 0;
  std::map<std::string, int> variables_;
  std::vector<std::string> by_reference_;
};

}  // namespace

// Gives the text by which backends are compared. Floats show their bits after the number, because
// NaNs with different payloads can print the same digits. Arrays are described element by element,
// nested ones included.
std::string describe(const Value& v) {
  switch (v.kind) {
    case Value::Empty: return "EMPTY";
    case Value::Null: return "NULL";
    case Value::Missing: return "MISSING";
    case Value::Int16: return "I2 " + std::to_string(v.integer);
    case Value::Int32: return "I4 " + std::to_string(v.integer);
    case Value::Bool16: return "BOOL " + std::to_string(v.integer);
    case Value::Float32: {
      float f;
      const uint32_t bits = static_cast<uint32_t>(v.bits);
      std::memcpy(&f, &bits, 4);
      return "R4 " + shortest(f) + " #" + hex(bits, 8);
    }
    case Value::Float64:
    case Value::Date: {
      double d;
      std::memcpy(&d, &v.bits, 8);
      return std::string(v.kind == Value::Date ? "DATE " : "R8 ") + shortest(d) + " #" + hex(v.bits, 16);
    }
    case Value::Text: return "BSTR " + quoted(v.text);
    case Value::Object: return v.object ? "OBJECT" : "OBJECT nothing";
    case Value::Array: {
      std::string s = "ARRAY(";
      for (size_t i = 0; i < v.elements.size(); ++i) s += (i ? ", " : "") + describe(v.elements[i]);
      return s + ")";
    }
    case Value::Other: return "TYPE " + std::to_string(v.integer);
  }
  return "?";
}

// Appends to out without clearing it. A false result means a malformed table; out then still holds
// all results up to that line and the message.
bool run(const std::string& table, Backend& backend, std::string& out) {
  Runner runner(backend, out);
  return runner.run(table);
}

}  // namespace parity
