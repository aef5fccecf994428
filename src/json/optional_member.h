// A text or whole-number member that may be missing: the value, or null when there is none.
//
//   json::optional_member(w, "decided_by", request.decided_by);   // "decided_by":null
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/writer.h"

namespace mendavor::json {

inline void optional_member(Writer& w, std::string_view name, const std::optional<std::string>& value) {
  w.key(name);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

inline void optional_member(Writer& w, std::string_view name, std::optional<std::int64_t> value) {
  w.key(name);
  if (value) {
    w.integer(*value);
  } else {
    w.null();
  }
}

}  // namespace mendavor::json
