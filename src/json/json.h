// The JSON room's light entry point: the value, its errors, the writer and whole-text parsing.
// Small enough for the precompiled header; the streaming reader and record machinery are in
// json/reader.h and json/record.h.
#pragma once

#include <expected>
#include <string_view>

#include "json/error.h"
#include "json/value.h"
#include "json/writer.h"

namespace mendavor::json {

struct ParseOptions {
  // A key repeated within one object: by default the later value replaces the earlier one in the
  // earlier one's place; when set, the text is refused with "duplicate key `{}`" instead.
  bool reject_duplicate_keys = false;
};

// Parses a whole text: one JSON value, optionally surrounded by white space ("trailing
// characters" otherwise). Nesting is limited to 127 levels ("recursion limit exceeded").
std::expected<Value, Error> parse(std::string_view text, ParseOptions options = {});

}  // namespace mendavor::json
