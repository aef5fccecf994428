// Parsing and normalising the absolute addresses of the sign-on, and form encoding.
#include "oidc/absolute_url.h"

#include <gtest/gtest.h>

namespace mendavor::oidc {
namespace {

struct UrlCase {
  std::string_view input;
  std::string_view serialized;  // empty: refused with `reason`
  std::string_view reason = "";
};

TEST(AbsoluteUrlTest, NormalisesOrRefusesAsTheUrlRulesSay) {
  const UrlCase cases[] = {
      {"HTTP://LOCALHOST:80/cb", "http://localhost/cb"},
      {"https://Login.Example.COM:443", "https://login.example.com/"},
      {"https://login.example.com:8443/realms/Acme", "https://login.example.com:8443/realms/Acme"},
      {"http://127.0.0.1:1", "http://127.0.0.1:1/"},
      {"  http://localhost/a/./b/../c?x=1 y#frag  ", "http://localhost/a/c?x=1%20y#frag"},
      {"http://localhost/a b", "http://localhost/a%20b"},
      {"http:\\\\localhost\\cb", "http://localhost/cb"},
      {"http://user:pw@localhost/", "http://user:pw@localhost/"},
      {"http://[::1]:8080/cb", "http://[::1]:8080/cb"},
      {"http://loc\talhost/", "http://localhost/"},
      {"urn:ietf:wg", "urn:ietf:wg"},
      {"/api/v1/oauth/callback", "", "relative URL without a base"},
      {"", "", "relative URL without a base"},
      {"login.example.com/x", "", "relative URL without a base"},
      {"1http://x/", "", "relative URL without a base"},
      {"http://", "", "empty host"},
      {"https://:443/", "", "empty host"},
      {"http://localhost:99999/", "", "invalid port number"},
      {"http://localhost:8o/", "", "invalid port number"},
      {"http://exa mple.com/", "", "invalid domain character"},
      {"http://exa%3Cmple.com/", "", "invalid domain character"},
      {"http://[::1/", "", "invalid IPv6 address"},
      {"http://bücher.example/", "", "international domain names are not supported"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_absolute_url(c.input);
    if (c.serialized.empty()) {
      ASSERT_FALSE(url) << url->serialize();
      EXPECT_EQ(url.error(), c.reason);
    } else {
      ASSERT_TRUE(url) << url.error();
      EXPECT_EQ(url->serialize(), c.serialized);
    }
  }
}

TEST(AbsoluteUrlTest, FormEncodingKeepsOnlyTheUnreservedFew) {
  EXPECT_EQ(form_encode("openid email profile"), "openid+email+profile");
  EXPECT_EQ(form_encode("http://localhost/cb"), "http%3A%2F%2Flocalhost%2Fcb");
  EXPECT_EQ(form_encode("stub|1-2_3.4*"), "stub%7C1-2_3.4*");
  EXPECT_EQ(form_encode("a&b=c+d"), "a%26b%3Dc%2Bd");
  EXPECT_EQ(form_encode("\xc3\xa9"), "%C3%A9");
}

}  // namespace
}  // namespace mendavor::oidc
