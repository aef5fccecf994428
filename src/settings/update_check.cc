// The manifest fetch and the version comparison of the update check.
#include "settings/update_check.h"

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "core/validation.h"
#include "core/version.h"
#include "http_client/http_client.h"
#include "http_client/reason_phrase.h"
#include "json/json.h"
#include "storage/settings.h"

namespace mendavor::settings {
namespace {

// Bounds how long a slow manifest server can hold up the caller.
constexpr std::chrono::seconds kFetchLimit{5};
// 1 MiB, 1,048,576 bytes; passed on as the limit for the answer's size.
constexpr std::size_t kManifestCap = 1024 * 1024;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Zero for an empty part and for a number above 4294967295, so an odd version text never becomes
// an error.
std::uint32_t part_value(std::string_view part) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

// A missing member, one of another type and a manifest that is not an object all give the same
// empty result.
std::optional<std::string> string_member(const json::Value& manifest, std::string_view name) {
  const json::Value* member = manifest.is_object() ? manifest.find(name) : nullptr;
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->as_string();
}

}  // namespace

// "v1.10" gives 1, 10, 0 and "1.2.3-beta4" gives 1, 2, 3: any character that is not a digit ends a
// part, and what follows the third part is ignored. An empty text gives 0, 0, 0.
VersionTriple parse_version(std::string_view text) {
  text = trim_white_space(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  std::uint32_t parts[3] = {0, 0, 0};
  std::size_t index = 0;
  std::size_t start = 0;
  // Runs one step past the last character, so the end of the text closes the last part as a
  // separator would.
  for (std::size_t i = 0; i <= text.size() && index < 3; ++i) {
    if (i < text.size() && is_digit(text[i])) continue;
    parts[index++] = part_value(text.substr(start, i - start));
    start = i + 1;
  }
  return {parts[0], parts[1], parts[2]};
}

UpdateCheck check_for_update(storage::Pool& pool) {
  UpdateCheck check;
  const std::string enabled = storage::get_setting(pool, "default", "update_check_enabled", "true");
  // Read before the switch is tested, so a disabled check still reports its address.
  check.source = storage::get_setting(pool, "default", "update_check_url", kDefaultManifestUrl);
  // Only the exact text "false" turns the check off; "0" or "False" leaves it on.
  if (enabled == "false") {
    check.enabled = false;
    return check;
  }

  http_client::HttpRequest request{.url = check.source,
                                   .headers = {{"User-Agent", fmt::format("Mendavor/{}", kProgramVersion)}}};
  auto answer = http_client::send_request(request, {.time_limit = kFetchLimit, .max_answer_bytes = kManifestCap});
  if (!answer) {
    check.failure = fmt::format("fetch: {}", answer.error());
    return check;
  }
  // A status outside 200 to 299 ends here, before the body is parsed as a manifest.
  if (answer->status < 200 || answer->status > 299) {
    check.failure = fmt::format("HTTP {}", http_client::status_text(answer->status));
    return check;
  }
  auto manifest = json::parse(answer->body);
  if (!manifest) {
    check.failure = fmt::format("parse: {}", manifest.error().describe());
    return check;
  }

  ManifestRead read;
  // Without a "latest" text the version reads as 0, 0, 0, which is above no program version, so no
  // update is announced.
  read.latest = string_member(*manifest, "latest").value_or("");
  read.download_url = string_member(*manifest, "download_url");
  read.notes = string_member(*manifest, "notes");
  read.released_at = string_member(*manifest, "released_at");
  // Compared as numbers: 1.10.0 is newer than 1.9.0, although it sorts before it as text.
  read.update_available = parse_version(read.latest) > parse_version(kProgramVersion);
  // Set only on this path; each failure returns earlier with `failure` filled instead.
  check.manifest = std::move(read);
  return check;
}

}  // namespace mendavor::settings
