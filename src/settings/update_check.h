// The update check: the running version against the release manifest that `update_check_url`
// (company `default`) names. Every problem is part of the outcome; the check never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::settings {

struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  friend auto operator<=>(const VersionTriple&, const VersionTriple&) = default;
};

// A version text read leniently: white space trimmed, every leading lower-case "v" dropped, the
// rest split at each character that is not an ASCII digit; the first three parts are major, minor
// and patch, each 0 when missing, empty or larger than 32 bits ("v0.95" -> 0.95.0, "0.94.0-rc1" ->
// 0.94.0, "V1.0.0" -> 0.1.0). Thread-safe.
VersionTriple parse_version(std::string_view text);

struct ManifestRead {
  std::string latest;  // as published, untrimmed; empty when absent or not a string
  std::optional<std::string> released_at;
  std::optional<std::string> download_url;
  std::optional<std::string> notes;
  bool update_available = false;
};

struct UpdateCheck {
  bool enabled = true;
  std::string source;  // the manifest URL
  // When enabled: either the manifest read, or the reason the check failed ("fetch: ..." when no
  // answer came, "HTTP <status> <phrase>", "parse: ..." when the body is not JSON).
  std::optional<ManifestRead> manifest;
  std::string failure;
};

// Reads `update_check_enabled` (off only when exactly "false") and `update_check_url` of company
// `default`, and fetches the manifest with the user agent "Mendavor/<version>", a 5 s limit and
// an answer of at most 1 MiB. Blocks for the fetch. Thread-safe.
UpdateCheck check_for_update(storage::Pool& pool);

// The manifest URL used when `update_check_url` has no row.
inline constexpr std::string_view kDefaultManifestUrl = "https://releases.mendavor.example/latest.json";

}  // namespace mendavor::settings
