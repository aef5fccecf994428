// The draft review queue under /api/v1/integrations/drafts: the list with its filters and limit,
// the counters, the detail, reject, update with its exact refusals, confirm through the
// framework's one confirmation, and the key every write asks of sessions and API keys alike.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "api_fixture.h"
#include "integrations/context.h"
#include "integrations/registry.h"

namespace mendavor::api::testing {
namespace {

// Line members stand in the order the server writes them, because the tests compare this text byte
// for byte with the stored column. The two amounts are equal, so a confirm accepts it, and the
// leap day puts the booking in period 2 of 2024.
// ConfirmRefusalsLeaveThroughTheIntegrationErrorKeysWithNothingBooked cuts its variants out of
// this string by substring and length, so an edit here must be followed there.
constexpr std::string_view kBalanced =
    R"({"date":"2024-02-29","description":"Betaling","lines":[)"
    R"({"account_id":"1100","debit":"121.00","credit":"0","description":"Bank"},)"
    R"({"account_id":"8000","debit":"0","credit":"121.00","description":"Omzet"}],"issues":[]})";

class IntegrationDraftsTest : public ApiTest {
 protected:
  // The base SetUp runs first because the integrations context takes state_.pool. build_router()
  // comes after state_.integrations has been set and before the first request, and the rows go in
  // last, through the same pool.
  void SetUp() override {
    ApiTest::SetUp();
    // A fixed key. The integrations added below hold x'00' in place of credentials sealed under
    // it, so a test of this class cannot count on opening them.
    key_.fill(0x24);
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
        state_.pool, key_, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
    build_router();
    // The clerk has the same role in both companies. A 404 for a draft of acme therefore comes
    // from the company the request works in, which is default when the query names none, and not
    // from a missing role.
    clerk_ = session_header(
        add_session(add_user("clerk", {{"default", "Boekhouder"}, {"acme", "Boekhouder"}}, {"default", "acme"})));
    // These ids are the accounts of kBalanced and the relation the update test puts on a line.
    // Renaming one means renaming it in those bodies as well.
    ASSERT_TRUE(
        pool().execute_batch("INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
                             "('default', '1100', 'Bank', 'Balance'), ('default', '8000', 'Omzet', 'ProfitLoss');"
                             "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Klant'), "
                             "('acme', 'R1', 'Klant');"));
    seed_accounts({"1100", "8000"});  // in acme too
    // int1 has no sync journal and int2 has BANK. The confirm tests need both cases: an empty body
    // is refused for a draft of int1 and books into BANK for a draft of int2.
    add_integration("int1", "default", "Mollie NL", std::nullopt);
    add_integration("int2", "acme", "Mollie Acme", "BANK");
  }

  // The ASSERT inside returns from this helper only, so a failed insert marks the test as failed
  // but lets the caller go on. The timestamps and credentials are fillers that the draft routes
  // are not tested on.
  void add_integration(std::string_view id, std::string_view company, std::string_view name,
                       std::optional<std::string> journal) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, sync_journal_id, "
        "created_at, updated_at) VALUES (?1, ?2, 'mollie', ?3, x'00', ?4, 'x', 'x')",
        {id, company, name, journal}));
  }

  // The defaults make a draft that can be confirmed: pending, readable and balanced. A test names
  // just the fields it changes, with designated initializers, and C++ wants those in declaration
  // order, so moving a field here breaks the calls that name it. An optional left at nullopt is
  // stored as NULL, which differs from text the server cannot read.
  struct Draft {
    std::string id;
    std::optional<std::string> suggestion = std::string(kBalanced);
    std::optional<std::string> status = "pending_review";
    std::optional<std::string> confidence = "high";
    std::string processed_at = "2024-03-01T10:00:00+00:00";
    // Integration and company are stored independently of each other. A draft of another company
    // must set both, while setting the integration alone to an id without a row gives the draft of
    // a deleted integration.
    std::string integration = "int1";
    std::string company = "default";
    // Payload, reasons and suggestion are stored as the raw text given here, so a test can also
    // store broken JSON.
    std::string payload = R"({"id":"tr_1"})";
    std::optional<std::string> reasons = R"([{"i18n_key":"match.reason.no_match","detail":null}])";
  };
  // The id is bound once and used twice, as the key and in external_id, so drafts with different
  // ids also differ there. matched_invoice_id starts as INV-1 for every draft, which is the value
  // the tests look for to show that nothing was written. matched_relation_id and transaction_id
  // are left out of the insert and start as NULL.
  void add(const Draft& d) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, match_confidence, match_reasons_json, suggested_lines_json, matched_invoice_id, "
        "match_status) VALUES (?1, ?2, ?3, 'mollie', 'ext-' || ?1, 'payment.paid', ?4, ?5, ?6, ?7, ?8, 'INV-1', ?9)",
        {d.id, d.integration, d.company, d.payload, d.processed_at, d.confidence, d.reasons, d.suggestion, d.status}))
        << d.id;
  }

  http::Response get(std::string_view target) { return call("GET", target, {clerk_}); }
  // The query is put behind the question mark as it stands, without escaping, so a caller can add
  // a company with "id=d1&company_id=acme" or repeat a key on purpose.
  http::Response post(std::string_view route, std::string_view query, std::string body = "{}") {
    return call_json("POST", fmt::format("/api/v1/integrations/drafts/{}?{}", route, query), {clerk_}, std::move(body));
  }
  // Returns the ids in the order of the answer, so one comparison checks both the filter and the
  // sorting. It uses EXPECT and not ASSERT because ASSERT needs a function that returns void.
  std::vector<std::string> listed_ids(std::string_view query = "") {
    auto response = get(fmt::format("/api/v1/integrations/drafts{}", query));
    EXPECT_EQ(response.status, 200) << response.body;
    std::vector<std::string> ids;
    // The parsed answer must have a name of its own: find() returns a pointer into it, and a
    // temporary would be gone before the loop reads the items.
    const json::Value answer = body_json(response);
    const json::Value* items = answer.find("items");
    if (!items || !items->is_array()) return ids;
    for (const json::Value& item : items->as_array()) ids.push_back(item.find("id")->as_string());
    return ids;
  }
  std::optional<std::string> column(std::string_view id, std::string_view name) {
    // A column name cannot be a bound parameter in SQL, so it is formatted into the statement;
    // pass literals here. The result is checked twice, first that the query ran and then that it
    // found a row.
    auto row = pool().fetch_optional(fmt::format("SELECT {} AS v FROM integration_events WHERE id = ?1", name), {id});
    EXPECT_TRUE(row && *row) << id;
    // nullopt stands for NULL in the column. A missing row gives nullopt too, but the check above
    // has then already failed the test. Numbers come back as text, which is why transaction_id is
    // compared with std::to_string.
    return row && *row ? (*row)->lenient_text("v") : std::nullopt;
  }

  secrets::MasterKey key_{};
  std::pair<std::string, std::string> clerk_;
};

// Keeps the order of the members as they stand in the document, so comparing with a list checks
// the order of the keys as well as the set.
std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.as_object()) keys.push_back(key);
  return keys;
}

// The order is part of the check. The list serves exactly these keys, and the detail serves them
// followed by payload and match_reasons.
const std::vector<std::string> kDraftKeys = {"id",
                                             "integration_id",
                                             "integration_name",
                                             "provider",
                                             "external_id",
                                             "event_type",
                                             "match_confidence",
                                             "matched_invoice_id",
                                             "matched_relation_id",
                                             "match_status",
                                             "processed_at",
                                             "transaction_id",
                                             "suggestion"};

// Three of the seven drafts pass. "done" has another state, "plain" has a NULL state, "orphan" has
// no integration row and "theirs" belongs to acme. What remains sorts by processed_at as new (2
// March), old (1 March), broken (1 February).
TEST_F(IntegrationDraftsTest, TheListShowsTheCompanysPendingDraftsNewestFirstWithTheirThirteenKeys) {
  add({.id = "old", .processed_at = "2024-03-01T09:00:00+00:00"});
  add({.id = "new", .processed_at = "2024-03-02T09:00:00+00:00"});
  add({.id = "broken", .suggestion = "{not json", .processed_at = "2024-02-01T09:00:00+00:00"});
  add({.id = "done", .status = "rejected"});
  add({.id = "plain", .status = std::nullopt});
  add({.id = "orphan", .integration = "gone"});
  add({.id = "theirs", .integration = "int2", .company = "acme"});

  auto response = get("/api/v1/integrations/drafts");
  ASSERT_EQ(response.status, 200) << response.body;
  const json::Value answer = body_json(response);
  EXPECT_EQ(keys_of(answer), std::vector<std::string>{"items"});
  const auto& items = answer.find("items")->as_array();
  // ASSERT and not EXPECT, because the lines below index up to items[2].
  ASSERT_EQ(items.size(), 3u) << response.body;
  EXPECT_EQ(keys_of(items[0]), kDraftKeys);
  EXPECT_EQ(items[0].find("id")->as_string(), "new");
  EXPECT_EQ(items[0].find("integration_name")->as_string(), "Mollie NL");
  EXPECT_EQ(items[0].find("matched_invoice_id")->as_string(), "INV-1");
  EXPECT_TRUE(items[0].find("matched_relation_id")->is_null());
  EXPECT_TRUE(items[0].find("transaction_id")->is_null());
  ASSERT_TRUE(items[0].find("suggestion")->is_object());
  EXPECT_EQ(items[0].find("suggestion")->find("date")->as_string(), "2024-02-29");
  // A suggestion that cannot be parsed does not drop the draft from the list or fail the request;
  // the draft keeps its place by date.
  EXPECT_EQ(items[2].find("id")->as_string(), "broken");
  EXPECT_TRUE(items[2].find("suggestion")->is_null()) << "an unreadable suggestion is served as null";

  // A status in the query replaces the pending default. A status that no draft has is accepted and
  // gives an empty list, not a refusal. int2 belongs to acme, so its filter finds nothing until
  // the company is given as well.
  EXPECT_EQ(listed_ids("?status=rejected"), std::vector<std::string>{"done"});
  EXPECT_TRUE(listed_ids("?status=nobody_writes_this").empty());
  EXPECT_TRUE(listed_ids("?integration_id=int2").empty());
  EXPECT_EQ(listed_ids("?company_id=acme&integration_id=int2"), std::vector<std::string>{"theirs"});
}

TEST_F(IntegrationDraftsTest, TheLimitIsOneToAThousandAndMustBeAWholeNumber) {
  for (int n = 0; n < 3; ++n)
    add({.id = fmt::format("d{}", n), .processed_at = fmt::format("2024-03-0{}T00:00:00+00:00", n + 1)});
  // With three drafts, a limit of 2 cuts the list, while 1000, the highest limit allowed, and no
  // limit at all both show the three.
  const std::pair<std::string_view, std::size_t> cases[] = {{"?limit=2", 2}, {"?limit=1000", 3}, {"", 3}};
  for (const auto& [query, count] : cases) EXPECT_EQ(listed_ids(query).size(), count) << query;
  // These are whole numbers outside 1 to 1000. They pass the query reader and are refused by the
  // range check, with an error key in JSON.
  for (std::string_view query : {"?limit=0", "?limit=-5", "?limit=5000"}) {
    auto refused = get(fmt::format("/api/v1/integrations/drafts{}", query));
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_EQ(error_key(refused), "error.page_size") << query;
  }
  // These do not get past the query reader, so the refusal is its plain text and has no error key.
  // A repeated key is refused there too; neither of the two values wins.
  for (std::string_view query : {"?limit=ten", "?limit=1&limit=2", "?status=a&status=b"}) {
    auto refused = get(fmt::format("/api/v1/integrations/drafts{}", query));
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_TRUE(refused.body.starts_with("Failed to deserialize query string: ")) << refused.body;
  }
}

TEST_F(IntegrationDraftsTest, TheCountersCountPendingByConfidenceAndAutoBookedDraftsOfTheLastSevenDays) {
  // The clock is fixed because the auto-booked counter depends on the current day. With 20 March
  // as today, the seven days begin at the start of 13 March.
  clock::set_for_testing(clock::parse_rfc3339("2026-03-20T12:00:00+00:00"));
  add({.id = "h", .confidence = "high"});
  add({.id = "m", .confidence = "medium"});
  add({.id = "l", .confidence = "low"});
  add({.id = "n", .confidence = "none"});
  add({.id = "payroll", .confidence = std::nullopt});
  add({.id = "odd", .confidence = "HIGH"});
  add({.id = "nostate", .status = std::nullopt});
  add({.id = "orphan", .integration = "gone"});
  add({.id = "theirs", .integration = "int2", .company = "acme"});
  // The window goes by calendar day and not by 168 hours. At noon on 20 March, seven times 24
  // hours back is noon on 13 March, yet auto7 at 00:00:01 that day still counts. auto8, two
  // seconds earlier and on 12 March, does not. "confirmed" lies inside the window but has the
  // wrong state.
  add({.id = "auto7", .status = "auto_booked", .processed_at = "2026-03-13T00:00:01+00:00"});
  add({.id = "auto7late", .status = "auto_booked", .processed_at = "2026-03-13T23:59:59.5+00:00"});
  add({.id = "auto8", .status = "auto_booked", .processed_at = "2026-03-12T23:59:59+00:00"});
  add({.id = "confirmed", .status = "confirmed", .processed_at = "2026-03-19T10:00:00+00:00"});

  auto response = get("/api/v1/integrations/drafts/count");
  ASSERT_EQ(response.status, 200) << response.body;
  // Pending are h, m, l, n, payroll, odd and orphan, which makes 7. High is h and orphan, whose
  // confidence is the default. Low or none is l and n. payroll (NULL) and odd ("HIGH") fall in no
  // confidence group, so 2 + 1 + 2 is two less than the total. Unlike the list, the counter
  // includes the orphan.
  EXPECT_EQ(
      response.body,
      R"({"pending_total":7,"pending_high":2,"pending_medium":1,"pending_low_or_none":2,"auto_booked_last_7d":2})")
      << "a deleted integration's draft still counts; a NULL state never does";
  EXPECT_EQ(
      get("/api/v1/integrations/drafts/count?company_id=acme").body,
      R"({"pending_total":1,"pending_high":1,"pending_medium":0,"pending_low_or_none":0,"auto_booked_last_7d":0})");
}

TEST_F(IntegrationDraftsTest, TheDetailAddsPayloadAndReasonsAndIsNotFoundOutsideTheCompany) {
  add({.id = "d1"});
  add({.id = "bad", .payload = "nope", .reasons = "[unclosed"});
  add({.id = "orphan", .integration = "gone"});
  add({.id = "theirs", .integration = "int2", .company = "acme"});

  auto response = get("/api/v1/integrations/drafts/get?id=d1");
  ASSERT_EQ(response.status, 200) << response.body;
  const json::Value draft = body_json(response);
  std::vector<std::string> keys = kDraftKeys;
  keys.insert(keys.end(), {"payload", "match_reasons"});
  EXPECT_EQ(keys_of(draft), keys);
  EXPECT_EQ(json::to_string(*draft.find("payload")), R"({"id":"tr_1"})");
  EXPECT_EQ(json::to_string(*draft.find("match_reasons")), R"([{"i18n_key":"match.reason.no_match","detail":null}])");

  // Stored text that is not JSON is served as null in its own member, and the rest of the draft is
  // still answered.
  const json::Value bad = body_json(get("/api/v1/integrations/drafts/get?id=bad"));
  EXPECT_TRUE(bad.find("payload")->is_null());
  EXPECT_TRUE(bad.find("match_reasons")->is_null());

  // An unknown id, a draft whose integration is gone and a draft of another company give the same
  // answer, apart from the id echoed in the params.
  for (std::string_view id : {"nothing", "orphan", "theirs"}) {
    auto missing = get(fmt::format("/api/v1/integrations/drafts/get?id={}", id));
    EXPECT_EQ(missing.status, 404) << id;
    EXPECT_EQ(error_key(missing), "error.not_found") << id;
    EXPECT_EQ(json::to_string(*body_json(missing).find("error_params")),
              fmt::format(R"({{"entity":"IntegrationDraft","id":"{}"}})", id));
  }
  EXPECT_EQ(get("/api/v1/integrations/drafts/get").status, 400) << "the id is required";
}

TEST_F(IntegrationDraftsTest, RejectEndsOnlyAPendingDraftOfTheCompany) {
  add({.id = "d1"});
  add({.id = "booked", .status = "confirmed"});
  add({.id = "theirs", .integration = "int2", .company = "acme"});

  auto rejected = post("reject", "id=d1", "");
  ASSERT_EQ(rejected.status, 200) << rejected.body;
  EXPECT_EQ(rejected.body, R"({"status":"rejected"})");
  EXPECT_EQ(column("d1", "match_status"), "rejected");
  // Rejecting changes the state and leaves the suggestion in the row.
  EXPECT_EQ(column("d1", "suggested_lines_json"), std::string(kBalanced));

  // d1 is in this list because it has just been rejected: the second reject finds no pending draft
  // and answers as for an unknown id. The other three are a confirmed draft, one of acme and one
  // that does not exist.
  for (std::string_view id : {"d1", "booked", "theirs", "nothing"}) {
    auto again = post("reject", fmt::format("id={}", id), "");
    EXPECT_EQ(again.status, 404) << id;
    EXPECT_EQ(error_key(again), "error.not_found") << id;
  }
  EXPECT_EQ(column("booked", "match_status"), "confirmed");
  EXPECT_EQ(column("theirs", "match_status"), "pending_review");
}

TEST_F(IntegrationDraftsTest, UpdateReplacesWhatIsGivenOnPendingDraftsAndFindsNoOther) {
  add({.id = "d1"});
  add({.id = "done", .status = "rejected"});

  // Absent members, null members and an empty array all mean "keep what is there", and the answer
  // is still "updated". A null can therefore not be used to clear a field through this route.
  for (std::string_view body :
       {"{}", R"({"suggestion":null,"matched_invoice_id":null,"matched_relation_id":null})", "[]"}) {
    auto same = post("update", "id=d1", std::string(body));
    EXPECT_EQ(same.body, R"({"status":"updated"})") << body;
  }
  EXPECT_EQ(column("d1", "suggested_lines_json"), std::string(kBalanced));
  EXPECT_EQ(column("d1", "matched_invoice_id"), "INV-1");

  EXPECT_EQ(post("update", "id=d1", R"({"matched_relation_id":""})").status, 200);
  EXPECT_EQ(column("d1", "matched_relation_id"), "");
  EXPECT_EQ(column("d1", "matched_invoice_id"), "INV-1");

  // The body mixes what the reader accepts: unknown members (x and k), members out of order, a
  // line as an object and a line as an array read by position. In the array, the fifth element is
  // the relation.
  auto edited = post("update", "id=d1",
                     R"({"x":1,"suggestion":{"issues":[],"description":"Nieuw","date":"2024-02-29","lines":[)"
                     R"({"account_id":"1100","debit":"150","credit":"0","description":"a","relation_id":null,"k":1},)"
                     R"(["8000","0","150.00","b","R1",null]]},"matched_invoice_id":"INV-2"})");
  ASSERT_EQ(edited.status, 200) << edited.body;
  // What is stored is written anew and not copied from the body. Unknown members are gone, the
  // members stand in the fixed order, the array line has become an object and a null relation is
  // left out. Amounts keep the digits they came with: "150" stays "150" and "150.00" stays
  // "150.00".
  const std::string stored =
      R"({"date":"2024-02-29","description":"Nieuw","lines":[{"account_id":"1100","debit":"150","credit":"0",)"
      R"("description":"a"},{"account_id":"8000","debit":"0","credit":"150.00","description":"b","relation_id":"R1"}],)"
      R"("issues":[]})";
  EXPECT_EQ(column("d1", "suggested_lines_json"), stored);
  EXPECT_EQ(column("d1", "matched_invoice_id"), "INV-2");
  EXPECT_EQ(json::to_string(*body_json(get("/api/v1/integrations/drafts/get?id=d1")).find("suggestion")), stored);

  // The body itself may be an array too, in the order suggestion, matched_invoice_id,
  // matched_relation_id. Here null keeps the suggestion, INV-3 replaces INV-2 and the missing
  // third element changes nothing.
  EXPECT_EQ(post("update", "id=d1", R"([null,"INV-3"])").status, 200);
  EXPECT_EQ(column("d1", "matched_invoice_id"), "INV-3");

  // An unknown draft, or one no longer pending, is not found and stays as it was.
  for (std::string_view id : {"nothing", "done"}) {
    auto untouched = post("update", fmt::format("id={}", id), R"({"matched_invoice_id":"X"})");
    EXPECT_EQ(untouched.status, 404) << id;
    EXPECT_EQ(json::to_string(*body_json(untouched).find("error_params")),
              fmt::format(R"({{"entity":"IntegrationDraft","id":"{}"}})", id));
  }
  EXPECT_EQ(column("done", "matched_invoice_id"), "INV-1");
}

TEST_F(IntegrationDraftsTest, AnUpdateBodyThatDoesNotFitIsRefusedInPlainTextWithItsMemberPathAndChangesNothing) {
  add({.id = "d1"});
  // A line that is correct in itself, so that the case using it fails on the missing issues and on
  // nothing earlier.
  const std::string line = R"({"account_id":"1","debit":"1","credit":"0","description":"d"})";
  // Each refusal begins with the path to the member at fault, or has no path when the fault is in
  // the body as a whole. A line in array form needs all six elements, so five are refused although
  // the last one may be null. The body in array form has three places, so the fourth null is
  // trailing.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"suggestion":{"date":"d","description":"b","lines":[{"account_id":"1","debit":10,"credit":"0","description":"d"}],"issues":[]}})",
       "suggestion.lines[0].debit: invalid type: integer `10`, expected a Decimal type representing a fixed-point "
       "number"},
      {R"({"suggestion":{"date":"d","description":"b","lines":[)" + line + "]}}", "suggestion: missing field `issues`"},
      {R"({"suggestion":{"date":"d","description":"b","lines":[["1","5","0","d",null]],"issues":[]}})",
       "suggestion.lines[0]: invalid length 5, expected struct SuggestedLine with 6 elements"},
      {R"({"matched_invoice_id":"a","matched_invoice_id":"b"})", "duplicate field `matched_invoice_id`"},
      {R"({"matched_relation_id":7})", "matched_relation_id: invalid type: integer `7`, expected a string"},
      {R"([null,null,null,null])", "trailing characters"},
  };
  for (const auto& [body, refusal] : cases) {
    auto refused = post("update", "id=d1", body);
    // The test leaves open which of the two statuses a case gets. What it fixes is the plain-text
    // type, the message and that the draft is unchanged.
    EXPECT_TRUE(refused.status == 422 || refused.status == 400) << body << ": " << refused.status;
    EXPECT_NE(std::string(refused.headers.get("content-type").value_or("")).find("text/plain"), std::string::npos)
        << body;
    EXPECT_NE(refused.body.find(refusal), std::string::npos) << refused.body;
  }
  EXPECT_EQ(column("d1", "suggested_lines_json"), std::string(kBalanced));
  EXPECT_EQ(column("d1", "matched_invoice_id"), "INV-1");
  EXPECT_EQ(column("d1", "matched_relation_id"), std::nullopt);
}

TEST_F(IntegrationDraftsTest, ConfirmBooksABalancedDraftOnceInThePeriodOfItsDate) {
  add({.id = "leap"});
  auto confirmed = post("confirm", "id=leap", R"({"journal_id":"MEMO"})");
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  const json::Value answer = body_json(confirmed);
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"status", "transaction_id"}));
  EXPECT_EQ(answer.find("status")->as_string(), "confirmed");
  const std::int64_t id = *answer.find("transaction_id")->as_i64();
  // Comparing the whole body fixes that transaction_id is sent as a number and not as a string.
  EXPECT_EQ(confirmed.body, fmt::format(R"({{"status":"confirmed","transaction_id":{}}})", id));
  // The period follows from the date in the suggestion, not from today: 29 February 2024 gives
  // period 2 of fiscal year 2024.
  EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM transactions WHERE id = {} AND journal_id = 'MEMO' AND "
                              "period_number = 2 AND fiscal_year = 2024 AND date = '2024-02-29'",
                              id)),
            1);
  EXPECT_EQ(column("leap", "match_status"), "confirmed");
  EXPECT_EQ(column("leap", "transaction_id"), std::to_string(id));

  // A confirm of a draft that is no longer pending answers 400 with the config key. Reject and
  // update answer 404 in the same situation.
  auto again = post("confirm", "id=leap", R"({"journal_id":"MEMO"})");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(error_key(again), "error.integrations.config");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);

  // The array form names the journal by position.
  add({.id = "positional"});
  EXPECT_EQ(post("confirm", "id=positional", R"(["MEMO"])").status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
}

// Confirms of one draft that run at the same time book it once: the booking and the draft's
// state are one commit, and the state is set only while the draft still waits.
TEST_F(IntegrationDraftsTest, ConfirmsOfOneDraftAtTheSameTimeBookItOnce) {
  add({.id = "d1"});
  constexpr int kCallers = 6;
  // Both vectors get their full size before the threads start. Each thread writes its own element,
  // so no lock is needed and no element moves while another thread writes.
  std::vector<int> statuses(kCallers);
  std::vector<std::string> keys(kCallers);
  {
    // std::jthread joins in its destructor, so the end of this block waits for all six calls. The
    // results may be read only after it, and the vectors the threads refer to must be declared
    // outside it.
    std::vector<std::jthread> callers;
    for (int n = 0; n < kCallers; ++n) {
      // n is captured by value because the loop changes it while the threads are running; the rest
      // is captured by reference.
      callers.emplace_back([&, n] {
        auto response = post("confirm", "id=d1", R"({"journal_id":"MEMO"})");
        statuses[n] = response.status;
        keys[n] = response.status == 200 ? "" : error_key(response);
      });
    }
  }
  EXPECT_EQ(std::ranges::count(statuses, 200), 1);
  for (int n = 0; n < kCallers; ++n) {
    if (statuses[n] != 200) {
      EXPECT_EQ(keys[n], "error.integrations.config") << statuses[n];
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  // One booking of kBalanced has two lines. More would show that a losing confirm had left part of
  // its booking behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 2);
  // count() returns the number the query selects, so with a single transaction in the table it can
  // read its id as well.
  EXPECT_EQ(column("d1", "transaction_id"), std::to_string(count("SELECT id FROM transactions")));
}

TEST_F(IntegrationDraftsTest, ConfirmRefusalsLeaveThroughTheIntegrationErrorKeysWithNothingBooked) {
  std::string with_issues(kBalanced);
  // The number is the length of the text being replaced: "issues":[] with its quotes is 11
  // characters. The replacements below work the same way with 21, 10 and 6. If kBalanced changes
  // so that the text is not found, replace() throws.
  with_issues.replace(
      with_issues.find(R"("issues":[])"), 11,
      R"("issues":["integrations.draft.issue.revenue_missing","integrations.draft.issue.vat_account_missing"])");
  // This matches the first line only, where the debit is 121.00 and the credit 0, and leaves that
  // line with 0 on both sides.
  std::string zero_line(kBalanced);
  zero_line.replace(zero_line.find(R"("121.00","credit":"0")"), 21, R"("0","credit":"0")");
  std::string day_first(kBalanced);
  day_first.replace(day_first.find("2024-02-29"), 10, "29-02-2024");
  // rfind picks the last amount, the credit of the second line, so the debit of 121.00 stands
  // against a credit of 120.00.
  std::string unbalanced(kBalanced);
  unbalanced.replace(unbalanced.rfind("121.00"), 6, "120.00");
  add({.id = "issues", .suggestion = with_issues});
  add({.id = "zero", .suggestion = zero_line});
  add({.id = "dayfirst", .suggestion = day_first});
  add({.id = "unbalanced", .suggestion = unbalanced});
  // This is valid JSON, but it has a date alone, so it cannot be read as a suggestion.
  add({.id = "unreadable", .suggestion = R"({"date":"2024-02-29"})"});
  add({.id = "rejected", .status = "rejected"});
  add({.id = "nojournal"});
  add({.id = "theirs", .integration = "int2", .company = "acme"});

  const std::pair<std::string_view, std::string_view> cases[] = {
      {"issues", "error.integrations.config"},
      {"zero", "error.integrations.config"},
      {"dayfirst", "error.integrations.config"},
      {"unbalanced", "error.integrations.config"},
      {"unreadable", "error.integrations.config"},
      {"rejected", "error.integrations.config"},
      {"theirs", "error.not_found"},
      {"nothing", "error.not_found"},
  };
  for (const auto& [id, key] : cases) {
    auto refused = post("confirm", fmt::format("id={}", id), R"({"journal_id":"MEMO"})");
    // The status follows from the key. A draft that the company does not have is 404, and a draft
    // that exists but cannot be booked is 400.
    EXPECT_EQ(refused.status, key == "error.not_found" ? 404 : 400) << id;
    EXPECT_EQ(error_key(refused), key) << id;
  }
  // Without a journal in the body the integration's sync journal is used, and int1 has none.
  auto no_journal = post("confirm", "id=nojournal", "{}");
  EXPECT_EQ(error_key(no_journal), "error.integrations.config");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  // Eight drafts were added and one of them was rejected from the start. The other 7, that of acme
  // included, are still pending, so a refused confirm leaves the draft open for another try.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE match_status = 'pending_review'"), 7);
  // The draft of acme books in acme, into its integration's sync journal.
  auto theirs = post("confirm", "id=theirs&company_id=acme", "{}");
  ASSERT_EQ(theirs.status, 200) << theirs.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme' AND journal_id = 'BANK'"), 1);
}

TEST_F(IntegrationDraftsTest, AConfirmRequestThatDoesNotFitIsRefusedInPlainText) {
  add({.id = "d1"});
  // A body that is absent and a body that is present are different requests, which is why the
  // member is an optional and not a plain string.
  struct Case {
    std::string target;
    std::optional<std::string> body;  // none: no body and no content type
    std::string_view refusal;
  };
  const Case cases[] = {
      {"/api/v1/integrations/drafts/confirm?id=d1", std::nullopt, ""},
      {"/api/v1/integrations/drafts/confirm?id=d1", "", "EOF while parsing a value"},
      {"/api/v1/integrations/drafts/confirm?id=d1", R"({"journal_id":5})",
       "journal_id: invalid type: integer `5`, expected a string"},
      {"/api/v1/integrations/drafts/confirm?id=d1", R"({"journal_id":"A","journal_id":"B"})",
       "duplicate field `journal_id`"},
      {"/api/v1/integrations/drafts/confirm?id=d1", R"("MEMO")", "expected struct ConfirmBody"},
      {"/api/v1/integrations/drafts/confirm", "{}", "missing field `id`"},
      {"/api/v1/integrations/drafts/confirm?id=d1&id=d2", "{}", "duplicate field `id`"},
  };
  for (const Case& c : cases) {
    auto refused = c.body ? call_json("POST", c.target, {clerk_}, *c.body) : call("POST", c.target, {clerk_});
    // The test fixes that the fault is the caller's, a 4xx answer, without naming the exact status
    // for each case.
    EXPECT_GE(refused.status, 400) << c.target;
    EXPECT_LT(refused.status, 500) << c.target;
    EXPECT_NE(std::string(refused.headers.get("content-type").value_or("")).find("text/plain"), std::string::npos)
        << refused.body;
    EXPECT_NE(refused.body.find(c.refusal), std::string::npos) << refused.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(column("d1", "match_status"), "pending_review");
}

TEST_F(IntegrationDraftsTest, TheWritesAskTheConfirmKeyOfSessionsAndApiKeysAlike) {
  add({.id = "d1"});
  const std::string client = add_user("klant", {{"default", "Klant"}}, {"default"});
  // The session and the API key belong to the same user, so both callers have the same role and
  // must meet the same refusal.
  const std::pair<std::string, std::string> callers[] = {session_header(add_session(client)),
                                                         bearer(add_api_key(client, "default"))};
  for (const auto& caller : callers) {
    for (std::string_view route : {"reject", "update", "confirm"}) {
      // One body serves the three routes. It would change matched_invoice_id if the update got
      // through, which the check for INV-1 at the end would show.
      auto refused = call_json("POST", fmt::format("/api/v1/integrations/drafts/{}?id=d1", route), {caller},
                               R"({"matched_invoice_id":"X"})");
      // On these routes a missing permission is answered with 400, so the error text has to be
      // checked to tell it from a body that was refused.
      EXPECT_EQ(refused.status, 400) << route << " " << caller.first;
      EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.permission_denied") << route;
    }
  }
  EXPECT_EQ(column("d1", "match_status"), "pending_review");
  EXPECT_EQ(column("d1", "matched_invoice_id"), "INV-1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
