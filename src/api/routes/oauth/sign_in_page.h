// The HTML page that ends a single sign-on: it stores the session id and a short summary of the
// user in the browser's local storage (`sessionId`, `currentUser`) and opens "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mendavor::api::oauth {

struct UserSummary {
  std::string id;
  std::string username;
  std::string display_name;
  std::vector<std::string> groups;
  std::vector<std::string> companies;
};

// {"id":..,"username":..,"display_name":..,"groups":[..],"companies":[..]}, compact.
std::string user_summary_json(const UserSummary& user);

// `text` made safe inside a single-quoted script string: backslashes doubled, a backslash before
// every single quote, and every "<" written as "\x3c", so the text can end neither the string nor
// the script element.
std::string escape_for_script_string(std::string_view text);

// The whole page for `session_id` (a hyphenated UUID, written unchanged) and `summary`.
std::string sign_in_page(std::string_view session_id, const UserSummary& summary);

}  // namespace mendavor::api::oauth
