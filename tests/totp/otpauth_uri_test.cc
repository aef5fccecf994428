// The otpauth key URI: which bytes are percent-encoded, the exact layout authenticator apps read,
// and the names it cannot carry.
#include <gtest/gtest.h>

#include "totp/base32.h"
#include "totp/otpauth_uri.h"

namespace mendavor::totp {
namespace {

const std::vector<std::uint8_t> kKey = base32_decode("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ").value();

TEST(PercentEncode, KeepsOnlyLettersDigitsAndFourMarks) {
  struct Case {
    std::string_view plain;
    std::string_view encoded;
  } cases[] = {
      {"", ""},
      {"jan", "jan"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"jan de vries", "jan%20de%20vries"},
      {"jan@example.nl", "jan%40example.nl"},
      {"+/?#[]&=%!$'()*,;", "%2B%2F%3F%23%5B%5D%26%3D%25%21%24%27%28%29%2A%2C%3B"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"\t\x7f", "%09%7F"},
      {"J\xc3\xbcrgen", "J%C3%BCrgen"},  // UTF-8 bytes one by one, upper-case hex
      {std::string_view("a\0b", 3), "a%00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.plain), c.encoded) << c.plain;
}

TEST(OtpauthUri, LaysOutLabelSecretAndIssuerWithoutDefaultParameters) {
  struct Case {
    std::string_view account;
    std::string_view uri;
  } cases[] = {
      {"jan", "otpauth://totp/Mendavor:jan?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Mendavor"},
      {"jan de@vries.nl",
       "otpauth://totp/Mendavor:jan%20de%40vries.nl?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Mendavor"},
  };
  for (const auto& c : cases) {
    auto uri = otpauth_uri(kKey, kIssuer, c.account);
    ASSERT_TRUE(uri) << c.account;
    EXPECT_EQ(*uri, c.uri);
  }
  // The issuer is encoded by the same rule in both places.
  EXPECT_EQ(otpauth_uri(kKey, "Acme & Co", "jan").value(),
            "otpauth://totp/Acme%20%26%20Co:jan?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Acme%20%26%20Co");
}

TEST(OtpauthUri, RefusesAColonInEitherNameAndAShortKey) {
  const std::vector<std::uint8_t> short_key(15, 0x42);
  struct Case {
    std::span<const std::uint8_t> key;
    std::string_view issuer;
    std::string_view account;
  } cases[] = {
      {kKey, kIssuer, "jan:admin"}, {kKey, kIssuer, ":"}, {kKey, "Men:davor", "jan"}, {short_key, kIssuer, "jan"}};
  for (const auto& c : cases) {
    auto uri = otpauth_uri(c.key, c.issuer, c.account);
    ASSERT_FALSE(uri) << c.issuer << " " << c.account;
    EXPECT_TRUE(uri.error().is(DomainError::Kind::Internal));
    EXPECT_TRUE(uri.error().text().starts_with("TOTP error: ")) << uri.error().text();
  }
}

}  // namespace
}  // namespace mendavor::totp
