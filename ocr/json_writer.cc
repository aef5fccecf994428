// Compact JSON output with string escaping.
#include "json_writer.h"

#include <fmt/format.h>

namespace pirvo {

// Builds JSON by appending to out_, with one flag, need_comma_, carrying the state between calls.
// Every value and every opening bracket goes through separate() first, which puts in a comma only
// when a finished value or container stands before it. Nesting is not tracked, so the caller pairs
// the begin and end calls and puts key() before each object member.
void JsonWriter::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = false;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  return *this;
}
JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}
JsonWriter& JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  return *this;
}
JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}
// Writing the name as a string sets need_comma_; it is cleared after the colon so that the value
// gets no comma: key("a") then number(1) gives "a":1.
JsonWriter& JsonWriter::key(std::string_view name) {
  string(name);
  out_.push_back(':');
  need_comma_ = false;
  return *this;
}
JsonWriter& JsonWriter::string(std::string_view value) {
  separate();
  out_.push_back('"');
  for (unsigned char c : value) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        if (c < 0x20)
          out_ += fmt::format("\\u{:04x}", c);
        else
          out_.push_back(static_cast<char>(c));
    }
  }
  out_.push_back('"');
  need_comma_ = true;
  return *this;
}
JsonWriter& JsonWriter::number(int64_t value) {
  separate();
  out_ += fmt::format("{}", value);
  need_comma_ = true;
  return *this;
}
JsonWriter& JsonWriter::unsigned_number(uint64_t value) {
  separate();
  out_ += fmt::format("{}", value);
  need_comma_ = true;
  return *this;
}
JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  need_comma_ = true;
  return *this;
}
JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

}  // namespace pirvo
