// Which settings a client may save and the values each may hold. A key nothing reads is refused,
// so a typing error does not pass for a saved setting, and a number the server counts with is
// held to a range it can use: a session of zero or fewer hours would lock everyone out once the
// current sessions end.
#pragma once

#include <string_view>

#include "core/result.h"

namespace mendavor::settings {

// True for the keys the server or its front end reads: the built-in settings and the company
// details, accounts and switches stored next to them.
bool is_known_setting_key(std::string_view key);

// The checks of a save of `value` under `key`. Failure: Validation
// "error.settings.unknown_key|field=key&value={key}" for a key is_known_setting_key refuses; for a
// numeric setting "error.value.not_a_number" or "error.value.out_of_range", for a setting with a
// fixed set of values "error.value.not_allowed", each with the key as the field.
Result<void> check_setting_value(std::string_view key, std::string_view value);

}  // namespace mendavor::settings
