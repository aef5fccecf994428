// The value types' rules that the layers depend on: header lookup and replacement, the split
// of a raw target, choosing a content coding.
#include <gtest/gtest.h>

#include "http/compression.h"
#include "http/request.h"

namespace mendavor::http {
namespace {

TEST(HeadersTest, NamesIgnoreCaseAndOrderIsKept) {
  Headers headers;
  headers.add("Vary", "origin");
  headers.add("X-Other", "1");
  headers.add("vary", "accept-encoding");
  EXPECT_EQ(headers.get("VARY"), "origin");
  EXPECT_EQ(headers.get_all("vary"), (std::vector<std::string_view>{"origin", "accept-encoding"}));

  EXPECT_FALSE(headers.set_if_missing("x-other", "2"));
  EXPECT_EQ(headers.get("x-other"), "1");

  headers.set("VARY", "*");  // replaces both, at the place of the first
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers.begin()->name, "Vary");
  EXPECT_EQ(headers.begin()->value, "*");
  EXPECT_EQ(headers.remove("x-OTHER"), 1u);
  EXPECT_FALSE(headers.contains("x-other"));
}

TEST(SplitTargetTest, KeepsPathAndQueryRaw) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"/", "/", ""},          {"/a%20b/c?x=1&y=%2F", "/a%20b/c", "x=1&y=%2F"},       {"/a?", "/a", ""},
      {"/a?b?c", "/a", "b?c"}, {"http://host:8080/api/v1/x?q=1", "/api/v1/x", "q=1"}, {"HTTP://host", "/", ""},
      {"*", "*", ""},
  };
  for (const auto& [target, path, query] : cases) {
    SCOPED_TRACE(target);
    TargetParts parts = split_target(target);
    EXPECT_EQ(parts.path, path);
    EXPECT_EQ(parts.query, query);
  }
}

TEST(ChooseCodingTest, PicksTheBestAcceptableCoding) {
  const std::pair<std::string_view, ContentCoding> cases[] = {
      {"", ContentCoding::identity},
      {"gzip", ContentCoding::gzip},
      {"GZIP", ContentCoding::gzip},
      {"x-gzip, compress", ContentCoding::identity},
      {"gzip, deflate, br, zstd", ContentCoding::brotli},
      {"deflate, gzip", ContentCoding::gzip},
      {"zstd;q=0.9, br;q=0.8", ContentCoding::zstd},
      {"br;q=0, gzip;q=0", ContentCoding::identity},
      {"*", ContentCoding::brotli},
      {"*;q=0.5, br;q=0.1", ContentCoding::zstd},
      {"gzip;q=2, deflate", ContentCoding::deflate},  // a malformed q drops its entry
      {"gzip;level=1, deflate;q=0.1", ContentCoding::deflate},
      {"gzip ; q=0.5 , deflate;q=0.4", ContentCoding::gzip},
  };
  for (const auto& [accept, expected] : cases) {
    SCOPED_TRACE(accept);
    Headers headers;
    if (!accept.empty()) headers.add("Accept-Encoding", std::string(accept));
    EXPECT_EQ(choose_coding(headers), expected);
  }
}

}  // namespace
}  // namespace mendavor::http
