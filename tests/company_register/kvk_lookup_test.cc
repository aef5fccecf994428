// The company-register lookup without the route: a register that never answers, and the small
// answer made of the register's first result.
#include "company_register/kvk_lookup.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "json/json.h"
#include "support/stub_http_server.h"

namespace mendavor::company_register {
namespace {

using mendavor::testing::StubHttpServer;

// A register that keeps the connection waiting must end in an error after the service's own time
// limit. The limit is set to 300 milliseconds, so the test waits no longer than it must.
TEST(KvkRegisterTest, ASilentRegisterEndsAtTheTimeLimit) {
  StubHttpServer silent({.silent = true});
  KvkRegister register_service{"sleutel", silent.url("/zoeken"), {std::chrono::milliseconds(300)}};
  auto answer = ask_kvk_register(register_service, "12345678");
  ASSERT_FALSE(answer);
  // The whole error is compared: running out of time is reported as a register that could not be
  // reached.
  EXPECT_EQ(answer.error(),
            DomainError::peer_failed("error.kvk.unreachable", "The company register could not be reached"));
}

// Each case gives a register answer and the fields that must be left of it. A value of the wrong
// type is passed over as if it were absent, so a numeric `handelsnaam` gives way to `naam`. When
// both are strings `handelsnaam` wins. An empty `resultaten` list gives way to the one under
// `_embedded`.
TEST(KvkAnswerTest, OnlyWhatTheFirstResultGivesAsStringsIsKept) {
  struct Case {
    std::string_view answer;
    std::string_view kept;  // after "kvk_nummer"
  };
  const Case cases[] = {
      {R"({})", ""},
      {R"([1,2])", ""},
      {R"({"resultaten":[]})", ""},
      {R"({"resultaten":{"naam":"N"}})", ""},
      {R"({"resultaten":[],"_embedded":{"resultaten":[{"naam":"E"}]}})", R"(,"naam":"E")"},
      {R"({"resultaten":[{"naam":"Eerste"},{"naam":"Tweede"}]})", R"(,"naam":"Eerste")"},
      {R"({"resultaten":[{"handelsnaam":5,"naam":"N","rechtsvorm":3}]})", R"(,"naam":"N")"},
      {R"({"resultaten":[{"rechtsvorm":"BV","naam":" N ","handelsnaam":"H"}]})", R"(,"naam":"H","rechtsvorm":"BV")"},
      // The visiting address by its exact type, else the first address.
      {R"({"resultaten":[{"adressen":[{"type":"post","plaats":"P"},{"type":"bezoekadres","plaats":"B"}]}]})",
       R"(,"plaats":"B")"},
      {R"({"resultaten":[{"adressen":[{"type":"post","plaats":"P"},{"type":"Bezoekadres","plaats":"B"}]}]})",
       R"(,"plaats":"P")"},
      {R"({"resultaten":[{"adressen":[]}]})", ""},
      {R"({"resultaten":[{"adressen":{"plaats":"P"}}]})", ""},
      // The house number: an integer or a string joins the street; anything else does not.
      {R"({"resultaten":[{"adressen":[{"straatnaam":"Kade","huisnummer":12}]}]})", R"(,"straat":"Kade 12")"},
      {R"({"resultaten":[{"adressen":[{"straatnaam":"Kade","huisnummer":"12"}]}]})", R"(,"straat":"Kade 12")"},
      {R"({"resultaten":[{"adressen":[{"straatnaam":"Kade","huisnummer":-3}]}]})", R"(,"straat":"Kade -3")"},
      {R"({"resultaten":[{"adressen":[{"straatnaam":"Kade","huisnummer":"12 A"}]}]})", R"(,"straat":"Kade 12 A")"},
      {R"({"resultaten":[{"adressen":[{"straatnaam":"Kade","huisnummer":12.5}]}]})", R"(,"straat":"Kade")"},
      {R"({"resultaten":[{"adressen":[{"straatnaam":"Kade","huisnummer":null}]}]})", R"(,"straat":"Kade")"},
      {R"({"resultaten":[{"adressen":[{"straatnaam":"Kade","huisnummer":""}]}]})", R"(,"straat":"Kade")"},
      {R"({"resultaten":[{"adressen":[{"huisnummer":12,"postcode":1234,"land":" NL "}]}]})", R"(,"land":" NL ")"},
  };
  for (const Case& c : cases) {
    auto answer = json::parse(c.answer);
    ASSERT_TRUE(answer) << c.answer;
    // The exact text is compared, so an extra field or another order fails: `naam` comes before
    // `rechtsvorm` even where the answer has them the other way round. The number comes from the
    // argument, since no case has one in its answer. In the last case the house number is dropped
    // for want of a street, and the numeric postcode for not being a string.
    EXPECT_EQ(json::to_string(parse_kvk_answer(*answer, "12345678")),
              fmt::format(R"({{"kvk_nummer":"12345678"{}}})", c.kept))
        << c.answer;
  }
}

}  // namespace
}  // namespace mendavor::company_register
