// Indented JSON text (pretty_json.h).
#include "api_reference/pretty_json.h"

#include "json/writer.h"

namespace mendavor::api_reference {
namespace {

void write(const json::Value& value, std::size_t depth, std::string& out) {
  const std::string indent((depth + 1) * 2, ' '), closing(depth * 2, ' ');
  if (value.is_array() && !value.as_array().empty()) {
    out += "[\n";
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
      out += indent;
      write(value.as_array()[i], depth + 1, out);
      out += i + 1 < value.as_array().size() ? ",\n" : "\n";
    }
    out += closing + "]";
  } else if (value.is_object() && !value.as_object().empty()) {
    out += "{\n";
    const json::Value::Object& members = value.as_object();
    for (std::size_t i = 0; i < members.size(); ++i) {
      out += indent;
      json::append_quoted(out, members[i].first);
      out += ": ";
      write(members[i].second, depth + 1, out);
      out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += closing + "}";
  } else {
    out += json::to_string(value);
  }
}

}  // namespace

std::string pretty_json(const json::Value& value) {
  std::string out;
  write(value, 0, out);
  return out + "\n";
}

}  // namespace mendavor::api_reference
