// AutoConfirmMode: which drafts of an integration are booked without review, the member
// `auto_confirm_mode` of every provider's booking configuration.
//
// Its strict JSON reader serves those configuration records: the names "never", "green_only" and
// "always", or an object with one of them as its only key and null as its value. Refusals:
// "unknown variant `x`, expected one of `never`, `green_only`, `always`"; an object with no key or
// several keys "invalid value: map, expected map with a single key"; a non-null value under the
// key "invalid type: ..., expected unit variant"; any other JSON type "invalid type: ..., expected
// string or map". The auto-confirm pass itself does not use this reader but the forgiving
// read_auto_confirm_mode (auto_confirm.h), for which anything unreadable is Never.
#pragma once

#include <array>
#include <string_view>

#include "json/codec_fwd.h"

namespace mendavor::integrations {

enum class AutoConfirmMode { Never, GreenOnly, Always };

// The wire names, in the order of the enum's values.
inline constexpr std::array<std::string_view, 3> kAutoConfirmModeNames = {"never", "green_only", "always"};

}  // namespace mendavor::integrations

namespace mendavor::json {

template <>
struct Codec<integrations::AutoConfirmMode> {
  static bool read(Reader& reader, integrations::AutoConfirmMode& out);
  static void write(Writer& writer, integrations::AutoConfirmMode in);
};

}  // namespace mendavor::json
