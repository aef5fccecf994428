// Matching payments to bookings (metadata, invoice number, amount and date) and settlements to
// their bank lines, on a small set of books with a second company beside them.
#include <gtest/gtest.h>

#include "integrations/payments/payment_events.h"
#include "integrations/payments/payment_match.h"
#include "integrations/payments/settlement_match.h"
#include "integrations_fixture.h"
#include "json/json.h"

namespace mendavor::integrations::testing {
namespace {

// Seeds the same relations and five bookings before each test, so an expected id can be traced to
// one of 42 to 46. Booking 44 belongs to the other company but has the amount and date of 42, so a
// lookup that ignored the company would find two candidates for 121.00.
class PaymentMatchTest : public IntegrationsTest {
 protected:
  // The base set-up has to run before the first statement that goes through pool().
  void SetUp() override {
    IntegrationsTest::SetUp();
    ASSERT_TRUE(
        pool().execute_batch("INSERT OR REPLACE INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Een'), "
                             "('default', 'R9', 'Negen'), "
                             "('other', 'R7', 'Zeven');"));
    // id, company, date, debit amount, relation, invoice_ref, doc_ref
    add_booking(42, "default", "2024-05-01", "121.00", "R1", "F-2024/17", std::nullopt);
    // Carries its number in doc_ref instead of invoice_ref and has no relation, so a match on it
    // shows that both columns are searched and prints "-" for the relation.
    add_booking(43, "default", "2024-05-10", "50.00", std::nullopt, std::nullopt, "2024-0042");
    add_booking(44, "other", "2024-05-01", "121.00", "R7", "X-777", std::nullopt);
    // This booking and the next share the amount 75.00 and lie four days apart, so a date between
    // them finds both.
    add_booking(45, "default", "2024-06-01", "75.00", "R1", std::nullopt, std::nullopt);
    add_booking(46, "default", "2024-06-05", "75.00", "R9", std::nullopt, std::nullopt);
  }

  void add_booking(int id, std::string_view company, std::string_view date, std::string_view amount,
                   std::optional<std::string> relation, std::optional<std::string> invoice_ref,
                   std::optional<std::string> doc_ref) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date) VALUES (?1, ?2, 'BANK', 'Verkoop', 5, 2024, ?3)",
                       {company, id, date}));
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, doc_ref, effective_date, "
        "description, amount, debit_credit, relation_id, invoice_ref) VALUES "
        "(?1, ?2, 1, '1100', ?3, ?4, 'd', ?5, 'Debit', ?6, ?7), (?1, ?2, 2, '8000', NULL, ?4, 'c', ?5, 'Credit', "
        "NULL, NULL)",
        {company, id, doc_ref, date, amount, relation, invoice_ref}));
  }

  // "key|detail|confidence|invoice|relation" of the match.
  std::string match(std::string_view metadata, std::string_view description, std::string_view amount,
                    std::optional<std::string> date, std::string_view company = "default") {
    // PaymentFacts takes a pointer to the metadata, so the parsed value is kept in this local
    // until the match has run. Empty text gives a null pointer, which is a different case from
    // JSON that is no object, such as "[1]". Text that isn't empty must be valid JSON.
    std::optional<json::Value> meta;
    if (!metadata.empty()) meta = *json::parse(metadata);
    PaymentFacts facts{company, description, *Decimal::parse(amount), meta ? &*meta : nullptr, std::move(date)};
    const MatchResult result = match_payment_to_invoice(pool(), facts);
    // One reason is expected for each outcome, also when nothing matched. If the list were empty,
    // at(0) below would throw instead of reading past the end.
    EXPECT_EQ(result.reasons.size(), 1u);
    return fmt::format("{}|{}|{}|{}|{}", result.reasons.at(0).i18n_key, result.reasons.at(0).detail.value_or("-"),
                       confidence_name(result.confidence), result.matched_invoice_id.value_or("-"),
                       result.matched_relation_id.value_or("-"));
  }
};

// The rows follow the order of the steps: invoice id in the metadata, relation id in the metadata,
// invoice number in the description, then amount with date. A step that finds nothing hands over
// to the next one: invoice id "7" has no booking, so relation R9 decides, and "INV-42" is no
// number, so the description decides.
TEST_F(PaymentMatchTest, TheFirstStepThatFindsSomethingDecides) {
  struct Case {
    std::string_view metadata, description, amount;
    std::optional<std::string> date;
    std::string_view want;
  };
  // No match is a result too, with its own key and the confidence "none".
  const std::string none = "match.reason.no_match|-|none|-|-";
  // Rows for the first three steps use 1.00 and no date, so the amount step can't produce their
  // result. Booking 43 is dated 10 May: 24 May and 26 April are both 14 days away and match, 25
  // May is 15 and doesn't. An amount of 50.001 still matches 50.00, while 50.01 is too far off.
  // For 75.00 on 3 June both 45 and 46 are two days away, so the detail holds the count 2 and no
  // invoice is chosen.
  const Case cases[] = {
      {R"({"invoice_id":"42"})", "", "1.00", std::nullopt, "match.reason.metadata_invoice_id|42|high|42|R1"},
      {R"({"invoice_id":"+43"})", "", "1.00", std::nullopt, "match.reason.metadata_invoice_id|+43|high|43|-"},
      {R"({"invoice_id":42})", "", "1.00", std::nullopt, none},  // a JSON number is skipped
      {R"({"invoice_id":" 42"})", "", "1.00", std::nullopt, none},
      {R"({"invoice_id":"44"})", "", "1.00", std::nullopt, none},  // a booking of another company
      {R"({"invoice_id":"99999999999999999999"})", "", "1.00", std::nullopt, none},
      {R"({"invoice_id":"7","relation_id":"R9"})", "", "1.00", std::nullopt,
       "match.reason.metadata_relation_id|R9|high|-|R9"},
      {R"({"relation_id":"R7"})", "", "1.00", std::nullopt, none},  // a relation of another company
      {R"({"invoice_id":"INV-42"})", "Betaling factuur 2024-0042", "1.00", std::nullopt,
       "match.reason.invoice_number_in_description|2024-0042|high|43|-"},
      {"[1]", "Caf\xC3\xA9 factuur F-2024/17", "1.00", std::nullopt,
       "match.reason.invoice_number_in_description|F-2024/17|high|42|R1"},
      {"", "X-777", "1.00", std::nullopt, none},  // another company's reference
      {"", "", "50.00", "2024-05-24T09:00:00+00:00", "match.reason.amount_and_date|-|medium|43|-"},
      {"", "", "50.00", "2024-05-25", none},  // 15 days away
      {"", "", "50.001", "2024-04-26", "match.reason.amount_and_date|-|medium|43|-"},
      {"", "", "50.01", "2024-05-10", none},
      {"", "", "75.00", "2024-06-03", "match.reason.multiple_amount_candidates|2|low|-|-"},
      {"", "", "75.00", std::nullopt, none},  // no date, no amount step
      {"", "", "121.00", "2024-05-01", "match.reason.amount_and_date|-|medium|42|R1"},
  };
  // The inputs are added to the failure text because the rows have no names.
  for (const Case& c : cases) {
    EXPECT_EQ(match(c.metadata, c.description, c.amount, c.date), c.want)
        << c.metadata << " / " << c.description << " / " << c.amount;
  }
  // The same amount and date in the other company find the other company's booking only.
  EXPECT_EQ(match("", "", "121.00", "2024-05-01", "other"), "match.reason.amount_and_date|-|medium|44|R7");
}

// A missing detail is written as JSON null instead of being left out, a quote inside a detail is
// escaped, and an empty list gives "[]".
TEST_F(PaymentMatchTest, ReasonsAreWrittenAsAnArrayOfKeyAndDetail) {
  EXPECT_EQ(
      write_match_reasons_json({{"match.reason.amount_and_date", std::nullopt}, {"match.reason.x", "F \"1\""}}),
      R"([{"i18n_key":"match.reason.amount_and_date","detail":null},{"i18n_key":"match.reason.x","detail":"F \"1\""}])");
  EXPECT_EQ(write_match_reasons_json({}), "[]");
}

// ---------------------------------------------------------------- settlements and bank lines

class SettlementMatchTest : public PaymentMatchTest {
 protected:
  // Adds a credit line on a fixed date. The hash comes from a counter, so two lines with equal
  // text and amount still get different values in dedup_hash.
  void add_bank_line(std::string_view description, std::string_view amount, std::string_view status = "unbooked",
                     std::string_view company = "default") {
    ASSERT_TRUE(
        pool().execute("INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, "
                       "description, status, dedup_hash) VALUES (?1, '2024-05-03', ?2, 'Credit', ?3, ?4, ?5)",
                       {company, amount, description, status, fmt::format("h{}", ++lines_)}));
  }
  // Adds a settlement event that waits for its bank line. The external id is "ext-" followed by
  // the id, so "e2" becomes "ext-e2", which comes back in the description of its draft.
  void add_waiting(std::string_view id, std::string_view payload, std::string_view integration = "int1") {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, match_status) VALUES (?1, ?2, 'default', 'mollie', 'ext-' || ?1, "
        "'settlement.paid', ?3, '2024-05-03T10:00:00+00:00', 'settlement_pending_bank')",
        {id, integration, payload}));
  }
  // A missing value comes back as the word NULL, which equals none of the statuses compared here
  // and shows up readably in a failure.
  std::string status_of(std::string_view id) {
    return text("SELECT match_status FROM integration_events WHERE id = ?1", {id}).value_or("NULL");
  }
  // GoogleTest builds a new fixture object for each test, so the count starts again at zero.
  int lines_ = 0;
};

TEST_F(SettlementMatchTest, ABankLineMatchesByItsReferenceAndAmount) {
  add_bank_line("MOLLIE PAYOUT ref r1-2024 MEI", "250.00");
  add_bank_line("Uitbetaling 10%_OFF", "80.00");
  add_bank_line("booked REF9", "10.00", "booked");
  add_bank_line("dismissed REF8", "10.00", "dismissed");
  add_bank_line("elders REF7", "10.00", "unbooked", "other");
  // The reference is looked for inside the description. "_" finds the 80.00 line because its text
  // holds a real underscore, while "R_-2024" would find "r1-2024" if the underscore stood for any
  // character. REF9, REF8 and REF7 each have a line with the right text and amount, so only the
  // status or the company keeps them out.
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"R1-2024", "250.00", true},  // ASCII letters in any case
      {"R1-2024", "250.001", true}, {"R1-2024", "250.01", false},
      {"", "250.00", false},   // an empty reference never matches
      {"%", "250.00", false},  // wildcards match only themselves
      {"_", "80.00", true},         {"10%_OFF", "80.00", true},
      {"10a_OFF", "80.00", false},  {"R_-2024", "250.00", false},
      {"REF9", "10.00", false},     {"REF8", "10.00", false},
      {"REF7", "10.00", false},
  };
  for (const auto& [reference, amount, want] : cases) {
    EXPECT_EQ(find_unbooked_bank_line(pool(), "default", reference, *Decimal::parse(amount)), want)
        << reference << " " << amount;
  }
  // Percent sign, underscore and backslash each get a backslash in front, and the whole is put
  // between percent signs. SQLite's LIKE has no escape character of its own, so the pattern needs
  // an ESCAPE clause naming the backslash.
  EXPECT_EQ(contains_pattern("a%b_c\\d"), "%a\\%b\\_c\\\\d%");
}

TEST_F(SettlementMatchTest, ThePassTurnsOnlyTheSettlementsWhoseBankLineArrived) {
  add_waiting("e1",
              R"({"id":"S1","reference":"R1","amount":{"value":"250.00"},"settledAt":"2024-05-03T10:00:00+00:00"})");
  // Has createdAt but no settledAt. Its draft is dated 2024-05-04, which shows that the date comes
  // from createdAt and not from processed_at, which is 3 May for all events here.
  add_waiting("e2",
              R"({"id":"S2","reference":"R2","amount":{"value":"99.00"},"createdAt":"2024-05-04T10:00:00+00:00"})");
  // Reference R3 stands on none of the bank lines, so this event keeps waiting.
  add_waiting("e3", R"({"id":"S3","reference":"R3","amount":{"value":"10.00"}})");
  // An unreadable payload must not stop the pass: the event keeps its status and the others are
  // still handled.
  add_waiting("e4", "not json");
  // Has the reference and amount of e1, so only the integration id keeps it out of the pass.
  add_waiting("e5", R"({"reference":"R1","amount":{"value":"250.00"}})", "int2");  // another integration
  add_bank_line("Mollie R1", "250.00");
  add_bank_line("Mollie R2", "99.00");
  add_bank_line("", "0");  // a payload without reference or amount still finds nothing

  const MollieSettlementConfig config{"1100", "1110"};
  auto matched = match_settlements_to_bank(pool(), "int1", "default", config);
  ASSERT_TRUE(matched) << matched.error().message();
  // The pass returns how many events it turned, here e1 and e2.
  EXPECT_EQ(*matched, 2u);
  EXPECT_EQ(status_of("e1"), "pending_review");
  EXPECT_EQ(status_of("e2"), "pending_review");
  EXPECT_EQ(status_of("e3"), "settlement_pending_bank");
  EXPECT_EQ(status_of("e4"), "settlement_pending_bank");
  EXPECT_EQ(status_of("e5"), "settlement_pending_bank");
  // The detail of the reason is the reference that was found on the bank line.
  EXPECT_EQ(text("SELECT match_confidence || '|' || match_reasons_json FROM integration_events WHERE id = 'e1'"),
            R"(high|[{"i18n_key":"match.reason.settlement_bank_reference","detail":"R1"}])");
  const auto draft =
      parse_suggested_booking(*text("SELECT suggested_lines_json FROM integration_events WHERE id = 'e2'"));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->date, "2024-05-04");
  EXPECT_EQ(draft->description, "Mollie payout ext-e2 \u2014 ref R2");
  ASSERT_EQ(draft->lines.size(), 2u);
  // The first account of the configuration is on the first line and the second account on the
  // second, so the order of the lines matters to this test.
  EXPECT_EQ(draft->lines[0].account_id, "1100");
  EXPECT_EQ(draft->lines[1].account_id, "1110");
  // Nothing waits any more for the lines that arrived.
  EXPECT_EQ(*match_settlements_to_bank(pool(), "int1", "default", config), 0u);
  // The lines themselves stay unbooked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE status = 'unbooked'"), 3);
}

// Missing accounts don't hold the settlement back: it is counted as matched and gets a draft, but
// one without lines and with an issue that names the missing bank account.
TEST_F(SettlementMatchTest, WithoutAccountsTheDraftCarriesItsIssue) {
  add_waiting("e1", R"({"reference":"R1","amount":{"value":"250.00"}})");
  add_bank_line("R1", "250.00");
  ASSERT_EQ(*match_settlements_to_bank(pool(), "int1", "default", MollieSettlementConfig{}), 1u);
  const auto draft =
      parse_suggested_booking(*text("SELECT suggested_lines_json FROM integration_events WHERE id = 'e1'"));
  ASSERT_TRUE(draft);
  EXPECT_TRUE(draft->lines.empty());
  EXPECT_EQ(draft->issues, std::vector<std::string>{"integrations.draft.issue.bank_account_missing"});
}

}  // namespace
}  // namespace mendavor::integrations::testing
