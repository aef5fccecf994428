/*
 * Reads the array form of a tagged enum in two passes. The first finds the variant from the
 * leading name and keeps the raw text of each later element, since the fields' types depend on
 * that name. The second joins those texts into a new array and hands it to the variant's own
 * reader. The kept views point into the first reader's text, which must outlive both passes.
 */
#include "json/tagged_enum.h"

#include <algorithm>

namespace mendavor::json::detail {

bool read_tagged_positional(Reader& r, std::span<const std::string_view> types, std::size_t& tag,
                            std::vector<std::string_view>& elements) {
  if (!r.enter()) return false;
  r.eat();
  bool ok = true;
  bool first = true;
  bool have_tag = false;
  for (;;) {
    bool has = false;
    if (!r.next_element(first, has)) {
      ok = false;
      break;
    }
    if (!has) break;
    if (!have_tag) {
      std::string_view name;
      if (!r.read_str(name, "variant identifier")) {
        r.add_path_index(0);
        ok = false;
        break;
      }
      // The size of the list marks a name that matched nothing.
      tag = types.size();
      for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] == name) tag = i;
      }
      if (tag == types.size()) {
        r.data_error(unknown_variant_message(name, types));
        r.fix_position();
        r.add_path_index(0);
        ok = false;
        break;
      }
      have_tag = true;
      continue;
    }
    r.peek_ws();
    std::size_t start = r.offset();
    // Read as a tree so that the nesting limit holds for the kept elements too.
    Value ignored;
    // The type name holds index 0, so the second field, read with one element kept, fails at path
    // index 2.
    if (!r.read_value(ignored)) {
      r.add_path_index(elements.size() + 1);
      ok = false;
      break;
    }
    elements.push_back(r.text().substr(start, r.offset() - start));
  }
  // Reached by an empty array, which has no type name.
  if (ok && !have_tag) ok = r.data_error(missing_field_message("type"));
  r.leave();
  if (!r.end_array()) ok = false;
  if (!ok) {
    r.fix_position();
    return false;
  }
  return true;
}

bool read_positional_fields(Reader& r, const std::vector<std::string_view>& elements, std::size_t fields,
                            const std::function<bool(Reader&)>& read) {
  // The variant reads its own fields from the array form, so that a short array names the
  // variant; surplus elements are counted afterwards.
  std::string given = "[";
  // With 3 fields, 1 element gives "[e0]", which the variant's reader judges, while 4 elements
  // pass on the first 3.
  for (std::size_t i = 0; i < std::min(fields, elements.size()); ++i) {
    if (i > 0) given.push_back(',');
    given.append(elements[i]);
  }
  given.push_back(']');
  Reader reader(given);
  // Only the message moves to the outer reader, as positions in the joined text don't match the
  // input.
  if (!read(reader)) return r.data_error(reader.take_error().message);
  if (elements.size() > fields) {
    return r.data_error("invalid length " + std::to_string(elements.size()) + ", expected " + std::to_string(fields) +
                        (fields == 1 ? " element" : " elements") + " in sequence");
  }
  return true;
}

}  // namespace mendavor::json::detail
