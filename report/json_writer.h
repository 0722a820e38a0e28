#pragma once
// A streaming JSON writer, two-space indented, for the report's documents.
// Texts must be valid UTF-8 (the walk's are); numbers are written
// locale-free in their shortest form, NaN and infinities as null. The text
// is gathered in a buffer of its own and handed to the stream in large
// pieces (and at the end, when the writer goes): a report's JSON is made of
// millions of short pieces, and a stream takes each at a cost.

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
  explicit JsonWriter(std::ostream& out) : out_(out) { buffer_.reserve(kBufferBytes + kBufferBytes / 4); }
  ~JsonWriter() { flush(); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name) {
    separate();
    string(name);
    buffer_.append(": ");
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
    buffer_.append(text);
  }
  template <class T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }
  // Hands what is gathered to the stream.
  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  // `text` as a JSON string, quotes included, appended to `out`.
  static void string_to(std::string& out, std::string_view text) {
    out.push_back('"');
    size_t run = 0;  // where the text not yet appended starts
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
      out.append(text.substr(run, i - run));
      run = i + 1;
      if (escaped != nullptr) {
        out.append(escaped);
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        out.append("\\u00").push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      }
    }
    out.append(text.substr(run));
    out.push_back('"');
  }

 private:
  static constexpr size_t kBufferBytes = size_t{1} << 16;

  void open(char bracket) {
    separate();
    buffer_.push_back(bracket);
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    buffer_.push_back(bracket);
    first_ = false;
  }
  void separate() {
    if (buffer_.size() >= kBufferBytes) flush();
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) buffer_.push_back(',');
    newline();
    first_ = false;
  }
  void newline() {
    buffer_.push_back('\n');
    buffer_.append(static_cast<size_t>(depth_) * 2, ' ');
  }
  void string(std::string_view text) { string_to(buffer_, text); }

  std::ostream& out_;
  std::string buffer_;
  int depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace tqmapper::report
