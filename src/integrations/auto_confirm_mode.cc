// The strict reader and the writer of AutoConfirmMode.
#include "integrations/auto_confirm_mode.h"

#include <string>

#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace mendavor::json {
namespace {

using integrations::AutoConfirmMode;
using integrations::kAutoConfirmModeNames;

constexpr std::string_view kSingleKey = "map with a single key";

// The index of the matching name is cast to the enum, so the names must keep the enum's order:
// "green_only" is at index 1 and gives GreenOnly. On an unknown name `out` stays as it was.
bool lookup(Reader& r, std::string_view name, AutoConfirmMode& out) {
  for (std::size_t i = 0; i < kAutoConfirmModeNames.size(); ++i) {
    if (kAutoConfirmModeNames[i] == name) {
      out = static_cast<AutoConfirmMode>(i);
      return true;
    }
  }
  r.data_error(unknown_variant_message(name, kAutoConfirmModeNames));
  r.fix_position();
  return false;
}

bool not_single_key(Reader& r) {
  r.invalid_value("map", kSingleKey);
  r.fix_position();
  return false;
}

// {"name": null}, the reader just past the '{'.
bool read_single_key(Reader& r, AutoConfirmMode& out) {
  bool first = true;
  bool has = false;
  std::string_view key;
  if (!r.next_key(first, key, has)) return false;
  if (!has) return not_single_key(r);
  const std::string name(key);
  // The name is judged before its value is looked at, so {"x": 1} is refused for the unknown name,
  // not for the number.
  if (!lookup(r, name, out) || !r.object_colon()) return false;
  if (r.peek_ws() < 0) return r.syntax_error_peek("EOF while parsing a value");
  bool was_null = false;
  if (!r.read_null(was_null)) return false;
  if (!was_null) return r.invalid_type_here("unit variant");
  // This call has to find the end of the object. A second key is refused even if it repeats the
  // first, and `out` is already set by then, so callers must go by the returned bool.
  if (!r.next_key(first, key, has)) return false;
  if (has) return not_single_key(r);
  return true;
}

}  // namespace

bool Codec<AutoConfirmMode>::read(Reader& r, AutoConfirmMode& out) {
  const int c = r.peek_ws();
  if (c < 0) return r.syntax_error_peek("EOF while parsing a value");
  if (c == '"') {
    std::string_view name;
    return r.read_str(name, "variant identifier") && lookup(r, name, out);
  }
  if (c != '{') return r.invalid_type_here("string or map");
  if (!r.enter()) return false;
  r.eat();
  const bool ok = read_single_key(r, out);
  // Runs after a failed read too, so that every successful enter() is paired with a leave().
  r.leave();
  return ok && r.end_object();
}

// Writes the plain string form, never the object form. The value is used as an index unchecked, so
// it must be one of the three enumerators.
void Codec<AutoConfirmMode>::write(Writer& w, AutoConfirmMode in) {
  w.string(kAutoConfirmModeNames[static_cast<std::size_t>(in)]);
}

}  // namespace mendavor::json
