#pragma once
// A streaming JSON writer, two-space indented, for the report's documents.
// Texts must be valid UTF-8 (the walk's are); numbers are written
// locale-free in their shortest form, NaN and infinities as null.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "report/number_text.h"

namespace tqmapper::report {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name) {
    separate();
    string(name);
    out_ << ": ";
    after_key_ = true;
  }
  void value(std::string_view text) {
    separate();
    string(text);
  }
  void value(const char* text) { value(std::string_view(text)); }
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(double number) { number_text(std::isfinite(number) ? shortest_text(number) : "null"); }
  void value(float number) { number_text(std::isfinite(number) ? shortest_text(number) : "null"); }
  void value(int64_t number) { number_text(std::to_string(number)); }
  void value(int32_t number) { value(static_cast<int64_t>(number)); }
  void value(int16_t number) { value(static_cast<int64_t>(number)); }
  void value(bool truth) { number_text(truth ? "true" : "false"); }
  void null() { number_text("null"); }
  // A number already in JSON's form.
  void number_text(std::string_view text) {
    separate();
    out_ << text;
  }
  template <class T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  // `text` as a JSON string, quotes included. Runs that need no escape are
  // written whole: a report writes millions of short strings.
  static void string_to(std::ostream& out, std::string_view text) {
    out.put('"');
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const char* escaped = nullptr;
      switch (c) {
        case '"': escaped = "\\\""; break;
        case '\\': escaped = "\\\\"; break;
        case '\n': escaped = "\\n"; break;
        case '\r': escaped = "\\r"; break;
        case '\t': escaped = "\\t"; break;
        default:
          if (c >= 0x20 && c != 0x7F) continue;
      }
      out.write(text.data() + run, static_cast<std::streamsize>(i - run));
      run = i + 1;
      if (escaped != nullptr) {
        out << escaped;
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.write(code, sizeof code);
      }
    }
    out.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
    out.put('"');
  }

 private:
  void open(char bracket) {
    separate();
    out_ << bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ << bracket;
    first_ = false;
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ << ',';
    newline();
    first_ = false;
  }
  void newline() {
    static constexpr std::string_view kSpaces = "                                ";
    out_.put('\n');
    for (size_t left = static_cast<size_t>(depth_) * 2; left > 0;) {
      const size_t part = std::min(left, kSpaces.size());
      out_.write(kSpaces.data(), static_cast<std::streamsize>(part));
      left -= part;
    }
  }
  void string(std::string_view text) { string_to(out_, text); }

  std::ostream& out_;
  int depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace tqmapper::report
