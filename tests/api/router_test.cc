// Route matching: literal and capture segments, module prefixes, methods.
#include <gtest/gtest.h>

#include <stdexcept>

#include "api/router.h"

namespace mendavor::api {
namespace {

Reply nothing(RequestContext&) {
  return http::Response::empty(204);
}

constexpr Permission kKey = key_in_company("journal.manage");

Router table() {
  Router router;
  router.mount("/api/v1/bank", [](Router& r) {
    r.add(Route{"GET", "/", nothing});
    r.add(Route{"GET", "/lines/{id}", nothing});
  });
  router.mount("/api/v1/bank/match-rules", [](Router& r) { r.add(Route{"POST", "/create", nothing, kKey}); });
  router.mount("/api/v1/transactions", [](Router& r) {
    r.add(Route{"GET", "/{id}", nothing});
    r.add(Route{"DELETE", "/{id}", nothing, kKey});
    r.add(Route{"GET", "/search", nothing});
  });
  router.mount("/api/v1", [](Router& r) { r.add(Route{"GET", "/transactions/{tid}/questions", nothing}); });
  router.mount("/api/v1/a", [](Router& r) {
    r.add(Route{"GET", "/b/c", nothing});
    r.add(Route{"GET", "/{x}/d", nothing});
  });
  return router;
}

TEST(RouterTest, MatchesPathsByTheirSegments) {
  struct Case {
    std::string_view path;
    bool known;
    std::size_t prefix_length;  // of the GET endpoint, when there is one
    std::vector<std::string_view> values;
  };
  const Case cases[] = {
      {"/api/v1/bank", true, 12, {}},   // "/" answers at the prefix itself
      {"/api/v1/bank/", false, 0, {}},  // not at the prefix and a slash
      {"/api/v1/bank/lines/7", true, 12, {"7"}},
      {"/api/v1/bank/lines/a%20b", true, 12, {"a%20b"}},  // captures stay raw
      {"/api/v1/bank/lines/", false, 0, {}},              // an empty segment captures nothing
      {"/api/v1/bank/match-rules/create", true, 0, {}},   // the longer prefix, POST only
      {"/api/v1/transactions/search", true, 20, {}},      // the literal wins over {id}
      {"/api/v1/transactions/42", true, 20, {"42"}},
      {"/api/v1/transactions/42/questions", true, 7, {"42"}},  // mounted at the API root
      {"/api/v1/a/b/d", true, 9, {"b"}},                       // backtracks from the literal b
      {"/api/v1/a/b/c", true, 9, {}},
      {"/api/v1//b/d", false, 0, {}},
      {"/api/v1/missing", false, 0, {}},
      {"/", false, 0, {}},
  };
  Router router = table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto match = router.match(c.path);
    ASSERT_EQ(match.has_value(), c.known);
    if (!match) continue;
    EXPECT_EQ(match->values, c.values);
    if (const Endpoint* get = match->find("GET")) {
      EXPECT_EQ(get->prefix_length, c.prefix_length);
    }
  }
}

TEST(RouterTest, MethodsOfAPath) {
  Router router = table();
  auto match = router.match("/api/v1/transactions/9");
  ASSERT_TRUE(match);
  EXPECT_NE(match->find("GET"), nullptr);
  EXPECT_NE(match->find("HEAD"), nullptr);  // GET answers HEAD
  EXPECT_NE(match->find("DELETE"), nullptr);
  EXPECT_EQ(match->find("POST"), nullptr);
  EXPECT_EQ(match->find("get"), nullptr);  // methods are case-sensitive
  EXPECT_EQ(match->allowed_methods(), "GET, HEAD, DELETE");
  EXPECT_EQ(match->find("GET")->captures, std::vector<std::string>{"id"});
  EXPECT_EQ(router.match("/api/v1/transactions/9/questions")->find("GET")->captures, std::vector<std::string>{"tid"});
}

TEST(RouterTest, ConflictingRoutesAreRefusedWhenMounted) {
  Router router = table();
  EXPECT_THROW(router.mount("/api/v1/transactions",
                            [](Router& r) {
                              r.add(Route{"GET", "/{other}", nothing});
                            }),
               std::logic_error);
  // The same full path reached through another prefix is the same route.
  EXPECT_THROW(router.mount("/api/v1", [](Router& r) { r.add(Route{"GET", "/bank", nothing}); }), std::logic_error);
  EXPECT_THROW(router.add(Route{"GET", "/x/{id}/{id}", nothing}), std::logic_error);
  EXPECT_THROW(router.add(Route{"GET", "no-slash", nothing}), std::logic_error);
  EXPECT_NO_THROW(router.mount("/api/v1", [](Router& r) { r.add(Route{"POST", "/bank", nothing, kKey}); }));
}

// No write can join the table without saying which key it checks, or that it checks none and why.
TEST(RouterTest, WriteRoutesMustDeclareTheirPermission) {
  struct Case {
    std::string_view name;
    Route route;
    bool accepted;
  };
  const Case cases[] = {
      {"a write without a permission", {"POST", "/w1", nothing}, false},
      {"PATCH is a write", {"PATCH", "/w2", nothing}, false},
      {"a key without its text", {"PUT", "/w3", nothing, key_in_company("")}, false},
      {"no key without a reason", {"DELETE", "/w4", nothing, no_key("")}, false},
      {"a read with a key", {"GET", "/r1", nothing, key_in_default("admin.settings")}, false},
      {"a key in the company acted on", {"POST", "/w5", nothing, key_in_company("booking.create")}, true},
      {"a key in default", {"DELETE", "/w6", nothing, key_in_default("booking.delete")}, true},
      {"no key, said why", {"POST", "/w7", nothing, no_key("public: the password is the check")}, true},
      {"a read", {"GET", "/r2", nothing}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Router router;
    if (c.accepted) {
      EXPECT_NO_THROW(router.add(c.route));
    } else {
      EXPECT_THROW(router.add(c.route), std::logic_error);
    }
  }
}

}  // namespace
}  // namespace mendavor::api
