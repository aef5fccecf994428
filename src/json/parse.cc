/*
 * Builds a whole value tree with Reader and then requires the text to end, reporting the first
 * error met.
 */
#include "json/json.h"
#include "json/reader.h"

namespace mendavor::json {

std::expected<Value, Error> parse(std::string_view text, ParseOptions options) {
  Reader reader(text);
  Value value;
  if (!reader.read_value(value, options.reject_duplicate_keys) || !reader.end_of_text()) {
    return std::unexpected(reader.take_error());
  }
  return value;
}

}  // namespace mendavor::json
