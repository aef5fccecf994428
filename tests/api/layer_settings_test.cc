// The settings the layers read at start: allowed CORS origins and trusted proxies, and the client
// address that follows from the latter.
#include <gtest/gtest.h>

#include "api/client_address.h"
#include "api/cors.h"
#include "api/request_headers.h"

namespace mendavor::api {
namespace {

TEST(CorsPolicyTest, OriginsFromTheEnvironment) {
  const std::vector<std::string> local = {"http://localhost", "http://localhost:8080", "http://127.0.0.1",
                                          "http://127.0.0.1:8080"};
  struct Case {
    std::optional<std::string_view> value;
    bool any;
    std::vector<std::string> origins;
  };
  const Case cases[] = {
      {std::nullopt, false, local},
      {"", false, local},
      {" \t ", false, local},
      {"\xff\xfe", false, local},  // not UTF-8
      {" * ", true, {}},
      {",", false, {}},  // a list with no valid entry allows no one
      {" https://a.example , ,https://b.example:8443 ", false, {"https://a.example", "https://b.example:8443"}},
      {"https://a.example,https://bad\x01.example,https://c\x7f", false, {"https://a.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    auto policy = CorsPolicy::from_env(c.value);
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->any_origin, c.any);
    EXPECT_EQ(policy->origins, c.origins);
  }
  for (std::string_view mixed : {"*,http://a", "*,", "http://a, *"}) {
    auto policy = CorsPolicy::from_env(mixed);
    ASSERT_FALSE(policy) << mixed;
    EXPECT_EQ(policy.error().text(), kCorsStarMixed);
  }
}

TEST(CorsPolicyTest, AllowsListedOriginsByteForByte) {
  auto policy = *CorsPolicy::from_env(std::nullopt);
  EXPECT_EQ(policy.allow_origin("http://localhost:8080"), "http://localhost:8080");
  EXPECT_EQ(policy.allow_origin("http://localhost:3000"), std::nullopt);
  EXPECT_EQ(policy.allow_origin("http://LOCALHOST:8080"), std::nullopt);
  EXPECT_EQ(policy.allow_origin("http://localhost:8080/"), std::nullopt);
  EXPECT_EQ(policy.allow_origin(std::nullopt), std::nullopt);
  auto any = *CorsPolicy::from_env("*");
  EXPECT_EQ(any.allow_origin(std::nullopt), "*");
}

TEST(TrustedProxiesTest, AddressesAndRanges) {
  auto proxies = TrustedProxies::parse(" 10.0.0.1, 172.16.0.0/12 ,, 2001:db8::/32, ::1");
  ASSERT_TRUE(proxies) << proxies.error().text();
  struct Case {
    std::string_view address;
    bool trusted;
  };
  const Case cases[] = {
      {"10.0.0.1", true},    {"10.0.0.2", false},       {"172.16.0.1", true},      {"172.31.255.255", true},
      {"172.32.0.1", false}, {"::ffff:10.0.0.1", true}, {"2001:db8:1::5", true},   {"2001:db9::1", false},
      {"::1", true},         {"127.0.0.1", false},      {"not-an-address", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(proxies->contains(c.address), c.trusted) << c.address;
  EXPECT_TRUE(TrustedProxies::parse("")->empty());
  for (std::string_view bad : {"proxy.local", "10.0.0.1/33", "10.0.0.0/", "10.0.0.0/x", "::1/129"}) {
    auto refused = TrustedProxies::parse(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().text(), "not an IP address or CIDR range: `" + std::string(bad) + "`");
  }
}

TEST(ClientAddressTest, ForwardingHeadersCountOnlyFromATrustedProxy) {
  auto proxies = *TrustedProxies::parse("10.0.0.1, 10.0.0.2");
  struct Case {
    std::string_view peer;
    std::optional<std::string_view> forwarded_for;
    std::optional<std::string_view> real_ip;
    std::string_view address;
  };
  const Case cases[] = {
      {"192.0.2.9", "203.0.113.5", "203.0.113.6", "192.0.2.9"},  // not a proxy: its own address
      {"10.0.0.1", "203.0.113.5", std::nullopt, "203.0.113.5"},
      // The client's own header comes first; the proxy appends the address it saw.
      {"10.0.0.1", "1.2.3.4, 203.0.113.5", std::nullopt, "203.0.113.5"},
      {"10.0.0.1", "203.0.113.5, 10.0.0.2", std::nullopt, "203.0.113.5"},  // a chain of proxies
      {"10.0.0.1", " , ", "203.0.113.6", "203.0.113.6"},
      {"10.0.0.1", "garbage", "203.0.113.6", "203.0.113.6"},
      {"10.0.0.1", std::nullopt, std::nullopt, "10.0.0.1"},
      {"10.0.0.1", "::ffff:203.0.113.5", std::nullopt, "203.0.113.5"},
  };
  for (const Case& c : cases) {
    http::Request request;
    request.peer_address = std::string(c.peer);
    if (c.forwarded_for) request.headers.add("x-forwarded-for", std::string(*c.forwarded_for));
    if (c.real_ip) request.headers.add("x-real-ip", std::string(*c.real_ip));
    EXPECT_EQ(client_address(request, proxies), c.address) << c.peer << " " << c.forwarded_for.value_or("-");
  }
}

TEST(RequestHeadersTest, ReadableHeadersBearerTokenAndRequestedCompany) {
  http::Request request;
  request.headers.add("x-session-id", "caf\xc3\xa9");
  request.headers.add("authorization", "bearer abc");
  EXPECT_EQ(readable_header(request, "X-Session-Id"), std::nullopt);  // a non-ASCII byte: absent
  EXPECT_EQ(bearer_token(request), std::nullopt);                     // lower-case scheme
  EXPECT_EQ(session_id_from_headers(request), std::nullopt);
  request.headers.set("authorization", "Bearer ");
  EXPECT_EQ(bearer_token(request), "");
  request.headers.set("x-session-id", "s\t1");
  request.headers.set("authorization", "Basic x");
  EXPECT_EQ(session_id_from_headers(request), "s\t1");
  request.headers.set("authorization", "Bearer tok");
  EXPECT_EQ(session_id_from_headers(request), "tok");  // the bearer value wins

  struct Case {
    std::string_view query;
    std::string_view company;
  };
  const Case cases[] = {
      {"", "default"},
      {"company_id=a&company_id=b", "a"},
      {"company_id=", ""},
      {"company_id=a%20b", "a%20b"},
      {"x=1&company_id=a+b", "a+b"},
      {"xcompany_id=a&company_id", "default"},
  };
  for (const Case& c : cases) EXPECT_EQ(requested_company(c.query), c.company) << c.query;
}

}  // namespace
}  // namespace mendavor::api
