#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "json/utf8.h"
#include "json/value.h"

namespace mendavor::json {
namespace {

// 0: written as is; otherwise the letter of the short escape, or 'u' for \u00XX.
constexpr char escape_of(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return c < 0x20 ? 'u' : 0;
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t n = utf8_sequence_length(s.data() + i, s.data() + s.size());
      if (n != 0) {
        i += n;
        continue;
      }
      out.append(s.substr(run, i - run));
      std::size_t pos = i;
      next_code_point(s, pos);  // skips the ill-formed part
      out.append("\xEF\xBF\xBD");
      i = pos;
      run = i;
      continue;
    }
    char e = escape_of(c);
    if (e == 0) {
      ++i;
      continue;
    }
    out.append(s.substr(run, i - run));
    out.push_back('\\');
    out.push_back(e);
    if (e == 'u') {
      constexpr char kHex[] = "0123456789abcdef";
      out.append("00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
    ++i;
    run = i;
  }
  out.append(s.substr(run));
  out.push_back('"');
}

void Writer::begin_object() {
  separate();
  out_.push_back('{');
  need_comma_ = false;
}

void Writer::end_object() {
  out_.push_back('}');
  need_comma_ = true;
}

void Writer::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
}

void Writer::end_array() {
  out_.push_back(']');
  need_comma_ = true;
}

void Writer::key(std::string_view name) {
  separate();
  append_quoted(out_, name);
  out_.push_back(':');
  need_comma_ = false;
}

void Writer::null() {
  separate();
  out_.append("null");
}

void Writer::boolean(bool b) {
  separate();
  out_.append(b ? "true" : "false");
}

void Writer::integer(std::int64_t i) {
  separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::unsigned_integer(std::uint64_t u) {
  separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}

void Writer::number(double d) {
  if (!std::isfinite(d)) {
    null();
    return;
  }
  separate();
  out_.append(format_double(d));
}

void Writer::raw_number(std::string_view text) {
  separate();
  out_.append(text);
}

void Writer::string(std::string_view s) {
  separate();
  append_quoted(out_, s);
}

void Writer::raw_value(std::string_view json) {
  separate();
  out_.append(json);
}

void Writer::value(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: null(); return;
    case Value::Type::Bool: boolean(v.as_bool()); return;
    case Value::Type::Number: raw_number(v.as_number().text); return;
    case Value::Type::String: string(v.as_string()); return;
    case Value::Type::Array:
      begin_array();
      for (const Value& item : v.as_array()) value(item);
      end_array();
      return;
    case Value::Type::Object:
      begin_object();
      for (const auto& [name, item] : v.as_object()) {
        key(name);
        value(item);
      }
      end_object();
      return;
  }
}

std::string to_string(const Value& value) {
  Writer w;
  w.value(value);
  return std::move(w).take();
}

}  // namespace mendavor::json
