// The PSD2 sync: reading Tink and Yapily transactions (amounts exact, unreadable ones left out),
// the page walk against a stub aggregator (addresses, authorisation, tokens), the staging lines
// and their hash, and the outcomes without a consent or a token.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crypto/base64.h"
#include "integrations/credentials_cipher.h"
#include "integrations/psd2/psd2_import.h"
#include "integrations/psd2/psd2_providers.h"
#include "json/json.h"
#include "provider_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::integrations::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

// Text that does not parse marks the test as failed but does not stop it; the caller then works on
// a default json::Value, so the optional is not dereferenced while empty.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// The staged form of a transaction: amount text and side, or "unreadable".
std::string staged(const std::optional<Psd2Transaction>& transaction) {
  // The mapping functions give std::nullopt for a transaction they can't read, which the case
  // tables spell out as the word "unreadable".
  if (!transaction) return "unreadable";
  // The sign moves into the side word and normalising drops trailing zeros, so -1300 at scale 2,
  // which is -13.00, reads "13 Debit". Zero is not negative and so counts as Credit.
  return transaction->amount.abs().normalized().to_string() +
         (transaction->amount.is_negative() ? " Debit" : " Credit");
}

// The amount is unscaledValue divided by ten to the power of scale: "12345" with scale "2" is
// 123.45. A scale that is absent, or not a text, counts as 2. The table pins the limits too: scale
// 28 is the last one read, and the unscaled value must be a text that fits a signed 64-bit
// integer, so 9223372036854775808 is refused while its negative is accepted.
TEST(Psd2MappingTest, TinkAmountsAreUnscaledValuesTimesTheScale) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"unscaledValue":"12345","scale":"2"})", "123.45 Credit"},
      {R"({"unscaledValue":"-1300","scale":"2"})", "13 Debit"},
      {R"({"unscaledValue":"-1300"})", "13 Debit"},
      {R"({"unscaledValue":"-1300","scale":2})", "13 Debit"},  // a number scale counts as absent
      {R"({"unscaledValue":"+5","scale":"0"})", "5 Credit"},
      {R"({"unscaledValue":"0","scale":"3"})", "0 Credit"},
      {R"({"unscaledValue":"1","scale":"28"})", "0.0000000000000000000000000001 Credit"},
      {R"({"unscaledValue":"-9223372036854775808","scale":"0"})", "9223372036854775808 Debit"},
      {R"({"unscaledValue":"1","scale":"29"})", "unreadable"},
      {R"({"unscaledValue":"9223372036854775808"})", "unreadable"},
      {R"({"unscaledValue":1300})", "unreadable"},
      {R"({"unscaledValue":"12a"})", "unreadable"},
      {R"({"unscaledValue":"-"})", "unreadable"},
      {R"({"unscaledValue":""})", "unreadable"},
      {R"({})", "unreadable"},
  };
  for (const auto& [value, want] : cases) {
    // Doubled braces are literal braces to fmt and the single pair takes the case, so the first
    // case becomes {"id":"t","amount":{"value":{"unscaledValue":"12345","scale":"2"}}}.
    const auto transaction = parsed(fmt::format(R"({{"id":"t","amount":{{"value":{}}}}})", value));
    EXPECT_EQ(staged(map_tink_transaction(transaction)), want) << value;
  }
  // The amount here is readable; the numeric id alone makes the transaction unreadable. The id has
  // to be a text, since the dedup hash is built from it.
  EXPECT_FALSE(map_tink_transaction(parsed(R"({"id":7,"amount":{"value":{"unscaledValue":"1"}}})")));
}

TEST(Psd2MappingTest, TinkTextsPreferDisplayAndBookedDate) {
  // Both the nested and the flat members are present, with different texts, so the expectations
  // show which one wins.
  auto full = map_tink_transaction(parsed(
      R"({"id":"t1","amount":{"value":{"unscaledValue":"1"}},"descriptions":{"display":"Albert","original":"AH"},)"
      R"("description":"old","dates":{"booked":"2024-03-01"},"date":"2024-02-28",)"
      R"("counterparties":{"payer":{"name":"Jan"}}})"));
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(full);
  EXPECT_EQ(full->description, "Albert");
  EXPECT_EQ(full->date, "2024-03-01");
  EXPECT_EQ(full->counterparty_name, "Jan");
  // Without `descriptions` and `dates` the flat `description` and `date` are taken.
  auto fallback = map_tink_transaction(
      parsed(R"({"id":"t2","amount":{"value":{"unscaledValue":"1"}},"description":"plain","date":"2024-02-28"})"));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->description, "plain");
  EXPECT_EQ(fallback->date, "2024-02-28");
  // A missing counterparty stays nullopt, unlike a missing description or date, which become empty
  // texts. The staging table keeps that difference as NULL against ''.
  EXPECT_EQ(fallback->counterparty_name, std::nullopt);
  // An id and a readable amount are enough for a transaction; the texts may all be absent.
  auto bare = map_tink_transaction(parsed(R"({"id":"t3","amount":{"value":{"unscaledValue":"1"}}})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->description, "");
  EXPECT_EQ(bare->date, "");
}

// A numeric `transactionAmount.amount` goes before the member `amount`: -12.50 wins over 99. JSON
// numbers must keep their decimal digits, so 0.1 is exactly 0.1 and not the nearest binary
// fraction. Exponents are worked out (1e2 is 100), but a value too large or too fine for the
// decimal type is left out rather than rounded, and "inf" and "NaN" are not number texts.
TEST(Psd2MappingTest, YapilyAmountsAreExact) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("amount":0.1)", "0.1 Credit"},
      {R"("amount":-25.5)", "25.5 Debit"},
      {R"("amount":"7.25")", "7.25 Credit"},
      {R"("amount":1e2)", "100 Credit"},
      {R"("transactionAmount":{"amount":-12.50},"amount":99)", "12.5 Debit"},
      // A source that is no number: the member `amount` must then be a number text.
      {R"("transactionAmount":{"amount":"3"},"amount":"4.5")", "4.5 Credit"},
      {R"("transactionAmount":{"amount":"3"})", "unreadable"},
      {R"("amount":1e30)", "unreadable"},
      {R"("amount":0.00000000000000000000000000001)", "unreadable"},
      {R"("amount":"inf")", "unreadable"},
      {R"("amount":"NaN")", "unreadable"},
      {R"("amount":"12a")", "unreadable"},
      {R"("amount":null)", "unreadable"},
      {R"("other":1)", "unreadable"},
  };
  for (const auto& [members, want] : cases) {
    // Each case supplies whole members, not just a value, because the cases differ in which
    // members are present. The failure message prints those members.
    EXPECT_EQ(staged(map_yapily_transaction(parsed(fmt::format(R"({{"id":"y",{}}})", members)))), want) << members;
  }
}

TEST(Psd2MappingTest, YapilyTextsFollowTheirFallbacks) {
  // The lambda returns a value, so it can't use ASSERT, which returns nothing. EXPECT with
  // value_or lets the remaining comparisons run, and fail visibly, when a case turns out
  // unreadable.
  auto read = [](std::string_view members) {
    auto t = map_yapily_transaction(parsed(fmt::format(R"({{"id":"y","amount":1,{}}})", members)));
    EXPECT_TRUE(t) << members;
    return t.value_or(Psd2Transaction{});
  };
  // A `description` that is present but null ends the search with an empty text; only an absent
  // one, as in the next line, lets `reference` step in.
  EXPECT_EQ(read(R"("description":null,"reference":"R")").description, "");
  EXPECT_EQ(read(R"("reference":"R")").description, "R");
  // The date time is taken over whole, without cutting it down to its first ten characters.
  EXPECT_EQ(read(R"("bookingDateTime":"2024-03-01T10:00:00Z")").date, "2024-03-01T10:00:00Z");
  EXPECT_EQ(read(R"("date":"2024-03-02","bookingDateTime":"x")").date, "2024-03-02");
  // The payee goes before the payer when both have a name.
  EXPECT_EQ(read(R"("payeeDetails":{"name":"Shop"},"payerDetails":{"name":"Me"})").counterparty_name, "Shop");
  EXPECT_EQ(read(R"("payerDetails":{"name":"Me"})").counterparty_name, "Me");
  // `payeeDetails` with a name that is no text still blocks the payer: the outcome is no name, not
  // "Me".
  EXPECT_EQ(read(R"("payeeDetails":{"name":5},"payerDetails":{"name":"Me"})").counterparty_name, std::nullopt);
}

TEST(Psd2MappingTest, PagesKeepReadableTransactionsAndANonEmptyNext) {
  // Transaction "b" has no amount, so it is dropped without spoiling the page: "a" and the next
  // token are still read.
  Psd2Page tink = read_tink_page(parsed(
      R"({"transactions":[{"id":"a","amount":{"value":{"unscaledValue":"1"}}},{"id":"b"}],"nextPageToken":"p2"})"));
  ASSERT_EQ(tink.transactions.size(), 1u);
  EXPECT_EQ(tink.next, "p2");
  // An object where the list belongs is no error either. An empty token means there is no next
  // page, which is what ends the walk over the pages.
  EXPECT_EQ(read_tink_page(parsed(R"({"transactions":{},"nextPageToken":""})")).next, std::nullopt);
  Psd2Page yapily = read_yapily_page(parsed(R"({"data":[{"id":"t1","amount":0.1}],"meta":{"pagination":{}}})"));
  ASSERT_EQ(yapily.transactions.size(), 1u);
  EXPECT_EQ(yapily.next, std::nullopt);
  // Yapily's cursor sits two levels deep, under meta.pagination, and is read even when the page
  // itself holds no transactions.
  EXPECT_EQ(read_yapily_page(parsed(R"({"data":[],"meta":{"pagination":{"next":"c2"}}})")).next, "c2");
}

// A Tink and a Yapily integration of `default`, the stub standing for both aggregators.
class Psd2SyncTest : public ProviderTest {
 protected:
  // An active consent of integration `integration` for `bank` whose token is sealed (or, with
  // `sealed` false, stored as it is).
  void add_consent(std::string_view id, std::string_view integration, std::string_view bank,
                   std::optional<std::string> token, std::string_view created = "2024-01-01T00:00:00+00:00",
                   bool sealed = true) {
    std::optional<std::string> stored = token;
    if (token && sealed) {
      // Sealed with the same key_ that sync() passes in its SyncContext; under another key the
      // sync could not recover the token.
      auto blob =
          encrypt_credentials(key_, std::span(reinterpret_cast<const std::uint8_t*>(token->data()), token->size()));
      // In this void helper a failing ASSERT leaves only the helper. The calling test goes on,
      // without the consent row.
      ASSERT_TRUE(blob);
      // The cipher gives raw bytes and the column holds text, hence base64 around the blob.
      stored = crypto::base64_encode(std::span<const std::uint8_t>(*blob));
    }
    // ?1 serves as both id and state, and ?5 as both timestamps, so `created` decides which
    // consent is the newest. The provider column says 'tink' in each row, also for the Yapily
    // test, whose sync finds its consent all the same.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO psd2_consents (id, company_id, integration_id, provider, bank_id, external_consent_id, state, "
        "status, created_at, updated_at) VALUES (?1, 'default', ?2, 'tink', ?3, ?4, ?1, 'active', ?5, ?5)",
        {id, integration, bank, stored, created}));
  }

  IntegrationResult<SyncOutcome> sync(Psd2Provider provider, std::string_view credentials, std::string_view base,
                                      std::string_view integration = "i1") {
    // The base address in the config sends the requests to the stub server instead of to the
    // aggregator.
    const json::Value config = parsed(fmt::format(R"({{"mock_base_url":"{}"}})", base));
    const json::Value secrets = parsed(credentials);
    // config and secrets are named locals, so they outlive the call below whatever way the context
    // holds them.
    const SyncContext context{pool(), integration, "default", config, secrets, std::nullopt, false, &key_};
    return run_psd2_sync(provider, context);
  }

  static constexpr std::string_view kTink = R"({"client_id":"cid","client_secret":"cs"})";
  // Yapily's pair is joined as "app:sec" and base64 encoded for the Basic header; the stub and the
  // header expectations below build the same text.
  static constexpr std::string_view kYapily = R"({"application_id":"app","application_secret":"sec"})";
};

TEST_F(Psd2SyncTest, TinkWalksThePagesAndStagesEachTransactionOnce) {
  add_consent("c1", "i1", "acc 1", "tok-1");
  // The stub tells the pages apart by the presence of pageToken. The first answer holds one good
  // and one unreadable transaction and leads on to "p/2"; the second has an empty token and so
  // ends the walk.
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target.find("pageToken=") == std::string::npos) {
      return StubReply{.body = R"({"transactions":[)"
                               R"({"id":"tx1","amount":{"value":{"unscaledValue":"-1300","scale":"2"}},)"
                               R"("descriptions":{"display":"Huur"},"dates":{"booked":"2024-03-01"}},)"
                               R"({"id":"bad","amount":{"value":{"unscaledValue":1300}}}],"nextPageToken":"p/2"})"};
    }
    return StubReply{.body = R"({"transactions":[{"id":"tx2","amount":{"value":{"unscaledValue":"12345"}},)"
                             R"("counterparties":{"payer":{"name":"Klant"}}}],"nextPageToken":""})"};
  });
  auto first = sync(Psd2Provider::Tink, kTink, stub.url());
  ASSERT_TRUE(first) << first.error().message();
  // Two staged, none skipped: the unreadable "bad" appears in neither count.
  EXPECT_EQ(*first, (SyncOutcome{std::nullopt, std::nullopt, 2, 0}));
  const auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The consent's bank_id is the account asked for, percent encoded because of its space.
  EXPECT_EQ(requests[0].target, "/data/v2/transactions?accountIdIn=acc%201&pageSize=100");
  // The token is encoded as well: the slash in "p/2" goes out as %2F. The other parameters are
  // repeated on each page.
  EXPECT_EQ(requests[1].target, "/data/v2/transactions?accountIdIn=acc%201&pageSize=100&pageToken=p%2F2");
  // The header holds the token as it was before sealing, not the base64 text in the column.
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(requests[0].header("user-agent"), "Mendavor/0.94.0");

  // The fixed order lets line(0) and line(1) be compared by position.
  auto rows = pool().fetch_all(
      "SELECT statement_date, amount, debit_credit, description, counterparty_name, counterparty_iban, "
      "bank_account_iban, dedup_hash, status FROM bank_staging_lines WHERE company_id = 'default' ORDER BY id");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // Columns that may be empty print "NULL" and the others "-", so a missing value can be told from
  // an empty text in the joined line.
  auto line = [&](std::size_t i) {
    const storage::Row& r = (*rows)[i];
    return fmt::format(
        "{}|{}|{}|{}|{}|{}|{}|{}|{}", r.lenient_text("statement_date").value_or("-"),
        r.lenient_text("amount").value_or("-"), r.lenient_text("debit_credit").value_or("-"),
        r.lenient_text("description").value_or("-"), r.lenient_text("counterparty_name").value_or("NULL"),
        r.lenient_text("counterparty_iban").value_or("NULL"), r.lenient_text("bank_account_iban").value_or("NULL"),
        r.lenient_text("dedup_hash").value_or("-"), r.lenient_text("status").value_or("-"));
  };
  // The amount is stored without sign, with the side in its own column. The account from the
  // consent goes into bank_account_iban as it is, and the hash is built from the provider and the
  // transaction id.
  EXPECT_EQ(line(0), "2024-03-01|13|Debit|Huur|NULL|NULL|acc 1|psd2:tink:tx1|unbooked");
  // The missing date is stored as an empty text: a NULL would have printed "-". The absent scale
  // counts as 2, which makes 12345 into 123.45.
  EXPECT_EQ(line(1), "|123.45|Credit||Klant|NULL|acc 1|psd2:tink:tx2|unbooked");

  // A second run reads everything again and stages nothing.
  auto second = sync(Psd2Provider::Tink, kTink, stub.url());
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (SyncOutcome{std::nullopt, std::nullopt, 0, 2}));
  // Another integration of the company bringing the same transaction id adds nothing either.
  add_consent("c2", "i2", "acc 2", "tok-2");
  // The hash names no integration, so tx1 and tx2 collide with the lines of i1 although the
  // account and the consent differ.
  auto other = sync(Psd2Provider::Tink, kTink, stub.url(), "i2");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->events_processed, 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines"), 2);
}

TEST_F(Psd2SyncTest, YapilySendsBasicAuthAndTheConsentAndStagesExactAmounts) {
  add_consent("c1", "i1", "acc-9", "consent-token");
  // The same two-page walk with Yapily's names: `cursor` in the address, and a pagination object
  // without `next` to end it.
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target.find("cursor=") == std::string::npos) {
      return StubReply{.body = R"({"data":[{"id":"t1","amount":0.1}],"meta":{"pagination":{"next":"c 2"}}})"};
    }
    return StubReply{.body = R"({"data":[{"id":"t2","transactionAmount":{"amount":-25.5},"description":"Zakelijk"}],)"
                             R"("meta":{"pagination":{}}})"};
  });
  auto outcome = sync(Psd2Provider::Yapily, kYapily, stub.url());
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(outcome->events_processed, 2u);
  const auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The account is part of the path here, not a query parameter as with Tink.
  EXPECT_EQ(requests[0].target, "/accounts/acc-9/transactions?limit=100");
  EXPECT_EQ(requests[1].target, "/accounts/acc-9/transactions?limit=100&cursor=c%202");
  // The application's credentials go into the authorization header, and the consent token travels
  // in a header of its own.
  EXPECT_EQ(requests[0].header("authorization"), "Basic " + crypto::base64_encode(std::string_view("app:sec")));
  EXPECT_EQ(requests[0].header("consent"), "consent-token");
  // The prefix yapily follows the provider handed to the sync, as the consent row itself says
  // 'tink'. The text 0.1 shows that the amount reached the column without rounding.
  EXPECT_EQ(text("SELECT amount || ' ' || debit_credit FROM bank_staging_lines WHERE dedup_hash = 'psd2:yapily:t1'"),
            "0.1 Credit");
  EXPECT_EQ(text("SELECT amount || ' ' || debit_credit FROM bank_staging_lines WHERE dedup_hash = 'psd2:yapily:t2'"),
            "25.5 Debit");
}

TEST_F(Psd2SyncTest, NotesWithoutConsentOrTokenAndCredentialsFirst) {
  // The stub would answer with a valid page, so it is the request count below that shows nothing
  // was asked.
  StubHttpServer stub(StubReply{.body = R"({"transactions":[]})"});
  auto none = sync(Psd2Provider::Tink, kTink, stub.url());
  ASSERT_TRUE(none);
  // A missing consent is no failure: the sync succeeds with a note and zero counts.
  EXPECT_EQ(*none, (SyncOutcome{std::nullopt, "integrations.psd2.no_active_consent", 0, 0}));

  add_consent("c1", "i1", "b", "");
  auto empty = sync(Psd2Provider::Tink, kTink, stub.url());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->note, "integrations.psd2.no_access_token");
  // Covers both runs above: each ended before any request went out.
  EXPECT_TRUE(stub.requests().empty());

  // The client is built before the consent is looked up.
  for (auto [provider, credentials, text] :
       {std::tuple{Psd2Provider::Tink, R"({"client_id":"c","client_secret":""})", "client_secret missing"},
        std::tuple{Psd2Provider::Tink, R"({"client_id":5,"client_secret":"s"})", "client_id missing"},
        std::tuple{Psd2Provider::Yapily, R"({"application_id":"a"})", "application_secret missing"}}) {
    // Integration "none" has no consent. Were the consent looked up first, this would succeed with
    // a note; the error shows that the credentials are checked before it. A client_id that is a
    // number is refused with the same "missing" text as one that is absent.
    auto refused = sync(provider, credentials, stub.url(), "none");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), IntegrationError::invalid_credentials(text));
  }
}

TEST_F(Psd2SyncTest, TheNewestActiveConsentIsReadAndAPlainStoredTokenIsTheTokenItself) {
  add_consent("old", "i1", "bank-old", "tok-old", "2024-01-01T00:00:00+00:00");
  // Stored without sealing. The sync can't open this text as a sealed token and uses it as it
  // stands.
  add_consent("new", "i1", "bank-new", "plain-token", "2024-02-01T00:00:00+00:00", false);
  StubHttpServer stub(StubReply{.body = R"({"transactions":[]})"});
  ASSERT_TRUE(sync(Psd2Provider::Tink, kTink, stub.url()));
  ASSERT_EQ(stub.requests().size(), 1u);
  // Only the newer account is asked; the older consent is active too but gets no request of its
  // own.
  EXPECT_EQ(stub.requests()[0].target, "/data/v2/transactions?accountIdIn=bank-new&pageSize=100");
  EXPECT_EQ(stub.requests()[0].header("authorization"), "Bearer plain-token");
}

TEST_F(Psd2SyncTest, AggregatorFailuresEndTheSyncAndKeepEarlierPages) {
  add_consent("c1", "i1", "b", "tok");
  StubHttpServer refusing(StubReply{.status = 401, .body = "token expired"});
  auto refused = sync(Psd2Provider::Tink, kTink, refusing.url());
  ASSERT_FALSE(refused);
  // The error carries the status line and the body of the answer, so the aggregator's own
  // explanation reaches the user of the sync.
  EXPECT_EQ(refused.error(), IntegrationError::provider("Tink /transactions returned 401 Unauthorized: token expired"));

  // The first page is good and the second is no JSON, which makes the sync fail halfway.
  StubHttpServer second_page_fails([](const StubRequest& request) {
    if (request.target.find("pageToken") == std::string::npos) {
      return StubReply{
          .body = R"({"transactions":[{"id":"a","amount":{"value":{"unscaledValue":"1"}}}],"nextPageToken":"x"})"};
    }
    return StubReply{.body = "not json"};
  });
  auto broken = sync(Psd2Provider::Tink, kTink, second_page_fails.url());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), IntegrationError::Kind::Provider);
  // Only the prefix is compared; the rest is the parser's own wording.
  EXPECT_TRUE(broken.error().text().starts_with("parse JSON: ")) << broken.error().text();
  // Each page is staged before the next one is fetched, and a later failure does not roll it back.
  // The next run can start from the beginning, as the hash keeps the lines from being added twice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE dedup_hash = 'psd2:tink:a'"), 1);

  // A peer that leads back to a page it sent does not keep the sync going for ever.
  StubHttpServer looping([](const StubRequest& request) {
    // The first request has no token and gets "b", the request for b gets "a", and the request for
    // a gets "b" again. That repeat is the error, after three requests; a check against only the
    // previous token would miss this loop.
    const bool on_b = request.target.ends_with("pageToken=b");
    return StubReply{.body = fmt::format(R"({{"transactions":[],"nextPageToken":"{}"}})", on_b ? "a" : "b")};
  });
  auto loop = sync(Psd2Provider::Tink, kTink, looping.url());
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), IntegrationError::provider("Tink /transactions: a page token came twice"));
  EXPECT_EQ(looping.requests().size(), 3u);
}

TEST_F(Psd2SyncTest, ProviderEntriesTestTheirCredentials) {
  const TinkProvider tink;
  const YapilyProvider yapily;
  EXPECT_EQ(tink.credential_fields().size(), 2u);
  EXPECT_EQ(tink.credential_fields()[1].id, "client_secret");
  EXPECT_EQ(tink.credential_fields()[1].kind, FieldKind::Password);
  EXPECT_EQ(yapily.credential_fields()[0].id, "application_id");

  // Three answers for three credential pairs: 204 for the right one, 401 for a refused one, and
  // 403 with a body for anything else.
  StubHttpServer stub([](const StubRequest& request) {
    const std::string auth = request.header("authorization").value_or("");
    if (auth == "Basic " + crypto::base64_encode(std::string_view("app:sec"))) return StubReply{.status = 204};
    if (auth == "Basic " + crypto::base64_encode(std::string_view("app:old"))) return StubReply{.status = 401};
    return StubReply{.status = 403, .body = "no"};
  });
  const json::Value config = parsed(fmt::format(R"({{"mock_base_url":"{}"}})", stub.url()));
  // Runs through the base class, as the registry's callers do, against the one stub config.
  auto test = [&](const IntegrationProvider& provider, std::string_view credentials) {
    const json::Value secrets = parsed(credentials);
    return provider.test_connection(SyncContext{pool(), "i1", "default", config, secrets, std::nullopt, true, &key_});
  };
  // Tink's test only looks at whether the credentials are filled in, so it succeeds without the
  // stub being asked.
  EXPECT_TRUE(test(tink, kTink));
  EXPECT_TRUE(stub.requests().empty());  // Tink's test sends nothing
  EXPECT_TRUE(test(yapily, kYapily));
  EXPECT_EQ(stub.requests().back().target, "/me");
  // A 401 is blamed on the credentials; another failing status, as in the next case, is reported
  // as a provider error with status and body.
  EXPECT_EQ(test(yapily, R"({"application_id":"app","application_secret":"old"})").error(),
            IntegrationError::invalid_credentials("Yapily wees de application credentials af (401)"));
  EXPECT_EQ(test(yapily, R"({"application_id":"app","application_secret":"x"})").error(),
            IntegrationError::provider("Yapily /me returned 403 Forbidden: no"));
}

}  // namespace
}  // namespace mendavor::integrations::testing
