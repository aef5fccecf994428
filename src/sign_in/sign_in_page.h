// The HTML page that ends a single sign-on: it stores the session id and a short summary of the
// user in the browser's local storage (`sessionId`, `currentUser`) and opens "/".
#pragma once

#include <string>
#include <string_view>

#include "sign_in/session.h"

namespace mendavor::sign_in {

// {"id":..,"username":..,"display_name":..,"groups":[..],"companies":[..]}, compact (no locale).
std::string user_summary_json(const SignedInUser& user);

// `text` made safe inside a single-quoted script string: backslashes doubled, a backslash before
// every single quote, and every "<" written as "\x3c", so the text can end neither the string nor
// the script element.
std::string escape_for_script_string(std::string_view text);

// The whole page for `session_id` (a hyphenated UUID, written unchanged) and `summary`.
std::string sign_in_page(std::string_view session_id, const SignedInUser& summary);

}  // namespace mendavor::sign_in
