// The parse slots that the costly uploads share: an attempt counts against the caller's
// operation limit only once it holds a slot, and a user who belongs to no company holds none.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vector>

#include "api/parse_gate.h"
#include "bank_fixture.h"

namespace mendavor::api::testing {
namespace {

class ParseSlotsTest : public BankTest {
 protected:
  // Every slot of the gate, held until cleared.
  std::vector<ParseGate::Slot> take_every_slot() {
    std::vector<ParseGate::Slot> held;
    while (held.size() < upload_parse_gate().slots()) held.push_back(*upload_parse_gate().enter());
    return held;
  }
  static std::string statement(int amount) { return form({fmt::format("h\n2024-01-01,{},regel\n", amount)}, "x.csv"); }
};

// A bookkeeper who retries while the slots are taken is refused as busy each time, many more times
// than the operation limit allows, and none of those tries counts: once one slot is given back the
// upload goes in, and the limit then allows its full twenty.
TEST_F(ParseSlotsTest, BusyRefusalsDoNotCountAgainstTheOperationLimit) {
  auto held = take_every_slot();
  for (int i = 0; i < 45; ++i) {
    auto busy = upload(statement(i + 1));
    ASSERT_EQ(busy.status, 429) << i;
    ASSERT_EQ(error_text(busy), "\"error.upload.busy\"") << i;
  }
  held.pop_back();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(upload(statement(100 + i)).status, 200) << i;
  EXPECT_EQ(staged(), 20);
  EXPECT_EQ(upload_parse_gate().in_use(), held.size());

  // Over the limit now: refused as such, and the slot it took for the check is given back.
  auto limited = upload(statement(999));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(error_text(limited), "\"error.bank.rate_limited\"");
  EXPECT_EQ(upload_parse_gate().in_use(), held.size());
}

// A user listed for no company and in no group reaches company `default` by the company rule,
// yet none of the costly parse routes: each refuses before a slot is taken or an attempt is
// counted, with 403 where the route asks for no key, at the key already where it asks for one.
TEST_F(ParseSlotsTest, AUserOfNoCompanyReachesNoCostlyParse) {
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', "
                     "'ocr_enabled', 'true')"));
  const auto drifter = session_header(add_session(add_user("drifter")));
  const std::string upload_form = form({"anything"}, "file.bin");
  struct Case {
    std::string_view target;
    int status;
    std::string_view error;
  };
  const Case cases[] = {
      {"/api/v1/xaf/peek", 403, "error.access_denied.no_company"},
      {"/api/v1/journals/parse-saldibalans", 403, "error.access_denied.no_company"},
      {"/api/v1/ocr/extract", 403, "error.access_denied.no_company"},
      {"/api/v1/xaf/import?company_id=default", 400, "error.permission_denied"},
      {"/api/v1/bank/parse?company_id=default", 400, "error.permission_denied"},
      {"/api/v1/peppol/upload", 400, "error.permission_denied"},
  };
  for (const Case& c : cases) {
    auto refused = call("POST", c.target, {drifter, {"content-type", "multipart/form-data; boundary=B"}}, upload_form);
    EXPECT_EQ(refused.status, c.status) << c.target << " " << refused.body;
    EXPECT_EQ(error_text(refused), fmt::format("\"{}\"", c.error)) << c.target;
  }
  EXPECT_EQ(state_.operation_limiter->tracked_keys(), 0u);
  EXPECT_EQ(upload_parse_gate().in_use(), 0u);

  // Placed in a company, the same user reaches the peek (and is answered on the file).
  ASSERT_TRUE(
      pool().execute("INSERT INTO user_companies (user_id, company_id) SELECT id, 'default' FROM users "
                     "WHERE username = 'drifter'"));
  auto placed =
      call("POST", "/api/v1/xaf/peek", {drifter, {"content-type", "multipart/form-data; boundary=B"}}, upload_form);
  EXPECT_NE(placed.status, 403) << placed.body;
}

// One caller holds at most its share of the slots, however many the process has free: its next
// costly request is refused as busy at once (with Retry-After) while another caller's goes in,
// and a slot given back is its again.
TEST_F(ParseSlotsTest, ACallerHoldsAtMostItsOwnSlots) {
  ParseGate gate(8, 2);
  auto first = gate.enter("user:a");
  auto second = gate.enter("user:a");
  ASSERT_TRUE(first && second);
  auto third = gate.enter("user:a");
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().text(), kUploadBusy);
  EXPECT_TRUE(gate.enter("user:b"));  // taken and given back at once
  EXPECT_EQ(gate.held_by("user:a"), 2u);
  EXPECT_EQ(gate.in_use(), 2u);
  { auto gone = std::move(*first); }
  EXPECT_EQ(gate.held_by("user:a"), 1u);
  EXPECT_TRUE(gate.enter("user:a"));

  // The clerk's share taken: its upload is refused, with the process's slots free.
  auto clerk = pool().fetch_all("SELECT id FROM users WHERE username = 'clerk'");
  ASSERT_TRUE(clerk && clerk->size() == 1);
  const std::string clerk_key = "user:" + *clerk->front().lenient_text("id");
  std::vector<ParseGate::Slot> held;
  while (held.size() < upload_parse_gate().slots_per_caller()) held.push_back(*upload_parse_gate().enter(clerk_key));
  auto busy = upload(statement(1));
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(error_text(busy), "\"error.upload.busy\"");
  EXPECT_EQ(busy.headers.get("retry-after"), "1");
  held.pop_back();
  EXPECT_EQ(upload(statement(2)).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
