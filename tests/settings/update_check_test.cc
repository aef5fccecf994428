// The lenient reading of version texts that the update check compares.
#include <gtest/gtest.h>

#include <string_view>
#include <tuple>
#include <utility>

#include "settings/update_check.h"

namespace mendavor::settings {
namespace {

TEST(VersionParsing, ReadsTheFirstThreeDigitRuns) {
  const std::pair<std::string_view, VersionTriple> cases[] = {
      {"0.94.0", {0, 94, 0}},
      {"v0.95", {0, 95, 0}},
      {"vv0.95.0", {0, 95, 0}},
      {" \t0.94.10\n", {0, 94, 10}},
      {"0.94.0-rc1", {0, 94, 0}},
      {"0.94.0.7", {0, 94, 0}},
      {"V1.0.0", {0, 1, 0}},  // an upper-case V is a separator
      {"1..2", {1, 0, 2}},
      {"4294967295.4294967296.3", {4294967295u, 0, 3}},  // too large for 32 bits: 0
      {"", {0, 0, 0}},
      {"release", {0, 0, 0}},
      {"2", {2, 0, 0}},
  };
  for (const auto& [text, triple] : cases) {
    VersionTriple got = parse_version(text);
    EXPECT_EQ(std::tie(got.major, got.minor, got.patch), std::tie(triple.major, triple.minor, triple.patch)) << text;
  }
  EXPECT_GT(parse_version("0.94.10"), parse_version("0.94.9"));
  EXPECT_LT(parse_version("V1.0.0"), parse_version("0.94.0"));
}

}  // namespace
}  // namespace mendavor::settings
