// The rule test, the order of the line matching and the open-item matching, on inputs built here.
#include "bank/matcher.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace mendavor::bank {
namespace {

Decimal dec(std::string_view text) { return *Decimal::parse(text); }

TEST(WildcardMatch, FollowsThePiecesOfThePattern) {
  struct Case {
    std::string_view pattern;
    std::string_view value;
    bool match;
  };
  const Case cases[] = {
      {"", "anything", true},
      {"", "", true},
      {"%", "", true},
      {"%", "abc", true},
      {"%%", "abc", true},
      {"ABC", "abc", true},        // no "%": equal after lower-casing
      {"abc", "abcd", false},
      {"%supermarkt%", "Albert Heijn SUPERMARKT 1234", true},
      {"%supermarkt%", "Albert Heijn", false},
      {"NL%RABO%", "nl12rabo0123456789", true},
      {"NL%RABO%", "DE12RABO0123456789", false},  // the first piece starts the value
      {"NL%RABO%", "NL12ABNA0123456789", false},
      {"%maart", "Abonnement MAART", true},  // the last piece ends the value
      {"%maart", "maart abonnement", false},
      {"a%a", "a", false},  // the last piece must fit behind the first
      {"a%a", "aa", true},
      {"a%b%c", "a-c-b-c", true},
      {"a%b%c", "a-c-b", false},
      {"%b%b%", "abab", true},
      {"%b%b%", "ab", false},
      {"%ÉÉN%", "Een of ÉÉN keer", true},     // full Unicode lower case on both sides
      {"%één%", "Een of ÉÉN keer", true},
      {"%een%", "ÉÉN", false},
      {"ΟΔΟΣ", "\u03bf\u03b4\u03bf\u03c3", false},  // the pattern's final sigma is lowered to ς
      {"ΟΔΟΣ", "ΟΔΟΣ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.value), c.match) << "'" << c.pattern << "' on '" << c.value << "'";
  }
}

// The texts are views: the tests pass texts that outlive the entry.
BankEntry entry(std::string_view amount, CreditDebit side, std::string_view description,
                std::optional<std::string_view> name = std::nullopt,
                std::optional<std::string_view> iban = std::nullopt) {
  BankEntry e;
  e.amount = dec(amount);
  e.credit_debit = side;
  e.description = description;
  e.counterparty_name = name;
  e.counterparty_iban = iban;
  return e;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

BankMatchRule rule(std::string_view id, std::string_view target) {
  BankMatchRule r;
  r.id = std::string(id);
  r.name = std::string(id);
  r.target_account_id = std::string(target);
  return r;
}

struct Outcome {
  std::optional<std::string> account;
  std::optional<std::string> relation;
  float confidence;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << o.account.value_or("-") << " " << o.relation.value_or("-") << " " << o.confidence;
}

Outcome match_one(const MatchInputs& inputs, BankEntry e) {
  std::vector<BankEntry> entries{std::move(e)};
  TextStore kept;
  match_bank_line(entries, Matcher(inputs), kept);
  return {owned(entries[0].matched_account_id), owned(entries[0].matched_relation_id), entries[0].match_confidence};
}

MatchInputs base_inputs() {
  MatchInputs in;
  in.debit_account = "47990";
  in.credit_account = "80002";
  return in;
}

TEST(MatchBankLine, RulesFitOnEveryFilledCondition) {
  MatchInputs in = base_inputs();
  BankMatchRule abo = rule("abo", "8100");
  abo.direction = "credit";
  abo.description_pattern = "%abonnement%";
  BankMatchRule hundred = rule("hundred", "4100");
  hundred.amount_min = dec("100");
  hundred.amount_max = dec("100");
  BankMatchRule rabo = rule("rabo", "4200");
  rabo.counterparty_iban_pattern = "NL%RABO%";
  BankMatchRule capital = rule("capital", "4300");
  capital.direction = "Debit";  // compared exactly: never fits
  in.rules = {abo, hundred, rabo, capital};

  EXPECT_EQ(match_one(in, entry("12.00", CreditDebit::Credit, "ABONNEMENT maart")), (Outcome{"8100", {}, 0.95f}));
  EXPECT_EQ(match_one(in, entry("12.00", CreditDebit::Debit, "ABONNEMENT maart")), (Outcome{"47990", {}, 0.1f}));
  EXPECT_EQ(match_one(in, entry("100.00", CreditDebit::Debit, "x")), (Outcome{"4100", {}, 0.95f}));
  EXPECT_EQ(match_one(in, entry("-100", CreditDebit::Credit, "x")), (Outcome{"4100", {}, 0.95f}));
  EXPECT_EQ(match_one(in, entry("100.01", CreditDebit::Credit, "x")), (Outcome{"80002", {}, 0.1f}));
  EXPECT_EQ(match_one(in, entry("1", CreditDebit::Debit, "x", std::nullopt, "nl12rabo0123")),
            (Outcome{"4200", {}, 0.95f}));
  EXPECT_EQ(match_one(in, entry("1", CreditDebit::Debit, "x")), (Outcome{"47990", {}, 0.1f}));  // no IBAN
  in.rules[2].counterparty_iban_pattern = "%";
  EXPECT_EQ(match_one(in, entry("1", CreditDebit::Debit, "x")), (Outcome{"4200", {}, 0.95f}));
}

TEST(MatchBankLine, StepsApplyInTheirOrder) {
  MatchInputs in = base_inputs();
  in.relations = {{"R1", "Albert Heijn", {"NL01AHBANK"}}, {"R2", "Eneco", {"NL02ENECO"}}};
  struct Case {
    std::string_view what;
    std::vector<BankMatchRule> rules;
    std::vector<TemplateMatcher> templates;
    BankEntry entry;
    Outcome want;
  };
  BankMatchRule to_r1 = rule("to_r1", "4000");
  to_r1.counterparty_name_pattern = "%";
  to_r1.target_relation_id = "R1";
  BankMatchRule low = rule("low", "4001");
  low.description_pattern = "%x%";
  low.confidence = 0.5f;
  BankMatchRule any_text = rule("any", "4002");
  any_text.description_pattern = "%";
  const TemplateMatcher by_iban{"6000", "NL02ENECO", std::nullopt, "R2"};
  const TemplateMatcher by_name{"6100", std::nullopt, "HEIJN", "R2"};
  const Case cases[] = {
      {"the first fitting rule wins", {any_text, to_r1}, {}, entry("1", CreditDebit::Debit, "x", "Jan"),
       {"4002", std::nullopt, 0.95f}},
      {"a rule's relation stays without an IBAN relation", {to_r1}, {}, entry("1", CreditDebit::Debit, "x", "Jan"),
       {"4000", "R1", 0.95f}},
      {"an IBAN relation replaces the rule's relation, confidence at least 0.9",
       {to_r1}, {}, entry("1", CreditDebit::Debit, "x", "Z", "NL02ENECO"), {"4000", "R2", 0.95f}},
      {"an IBAN relation raises a low rule confidence", {low}, {},
       entry("1", CreditDebit::Debit, "x", std::nullopt, "NL02ENECO"), {"4001", "R2", 0.9f}},
      {"a relation by name drops the rule's confidence to 0.6", {any_text}, {},
       entry("1", CreditDebit::Debit, "x", "heijn"), {"4002", "R1", 0.6f}},
      {"the name contains the relation's name", {}, {}, entry("1", CreditDebit::Credit, "x", "ENECO Services BV"),
       {"80002", "R2", 0.6f}},
      {"an empty counterparty name takes the first relation", {}, {}, entry("1", CreditDebit::Credit, "x", ""),
       {"80002", "R1", 0.6f}},
      {"a template replaces the rule's account and keeps its higher confidence", {any_text}, {by_iban},
       entry("1", CreditDebit::Debit, "x", std::nullopt, "NL02ENECO"), {"6000", "R2", 0.95f}},
      {"a template gives its relation when none is found and 0.7", {}, {by_iban, by_name},
       entry("1", CreditDebit::Debit, "x", "Winkel HEIJN"), {"6100", "R2", 0.7f}},
      {"a template IBAN is compared byte for byte", {}, {by_iban},
       entry("1", CreditDebit::Debit, "x", std::nullopt, "nl02eneco"), {"47990", std::nullopt, 0.1f}},
      {"templates keep their loaded order across the IBAN index", {}, {by_name, by_iban},
       entry("1", CreditDebit::Debit, "x", "heijn", "NL02ENECO"), {"6100", "R2", 0.9f}},
      {"a template without conditions fits an entry without a name", {}, {by_name, {"6200", {}, {}, {}}},
       entry("1", CreditDebit::Debit, "x"), {"6200", std::nullopt, 0.7f}},
      {"the relation by IBAN with the fallback account", {}, {},
       entry("5", CreditDebit::Credit, "x", std::nullopt, "NL01AHBANK"), {"80002", "R1", 0.9f}},
  };
  for (const Case& c : cases) {
    MatchInputs inputs = in;
    inputs.rules = c.rules;
    inputs.templates = c.templates;
    EXPECT_EQ(match_one(inputs, c.entry), c.want) << c.what;
  }
}

struct ItemOutcome {
  std::optional<std::string> invoice;
  std::optional<std::string> reason;
  float confidence;
  friend bool operator==(const ItemOutcome&, const ItemOutcome&) = default;
};

void PrintTo(const ItemOutcome& o, std::ostream* out) {
  *out << o.invoice.value_or("-") << " / " << o.reason.value_or("-") << " / " << o.confidence;
}

TEST(MatchOpenItems, ByReferenceThenByAmount) {
  struct Case {
    std::string_view what;
    std::vector<OpenItem> items;
    std::optional<std::string> relation;
    std::string_view description;
    std::string_view amount;
    ItemOutcome want;
  };
  const Case cases[] = {
      {"one reference in the description", {{"R", "2024-015", dec("50")}, {"R", "2024-016", dec("60")}}, "R",
       "Betaling factuur 2024-015", "10", {"2024-015", "Factuur 2024-015 in omschrijving", 0.95f}},
      {"references compared in lower case, written as stored", {{"R", "INV-7", dec("50")}}, "R", "betaling inv-7",
       "10", {"INV-7", "Factuur INV-7 in omschrijving", 0.95f}},
      {"two references contained: the amount decides", {{"R", "15", dec("50")}, {"R", "2024-015", dec("60")}}, "R",
       "Betaling factuur 2024-015", "60.00", {"2024-015", "Exacte bedrag-match op factuur 2024-015", 0.85f}},
      {"two items with the amount: a reason only", {{"R", "A", dec("121.00")}, {"R", "B", dec("121.00")}}, "R", "x",
       "-121.00", {std::nullopt, "Meerdere openstaande posten met bedrag 121.00 \u2014 handmatig kiezen", 0.5f}},
      {"a difference below a cent matches", {{"R", "A", dec("120.995")}}, "R", "x", "121.00",
       {"A", "Exacte bedrag-match op factuur A", 0.85f}},
      {"a difference of a cent does not", {{"R", "A", dec("120.99")}}, "R", "x", "121.00", {{}, {}, 0.5f}},
      {"an empty reference is never in a description", {{"R", "", dec("9")}}, "R", "x", "1", {{}, {}, 0.5f}},
      {"another relation's items are no candidates", {{"S", "2024-015", dec("10")}}, "R", "factuur 2024-015", "10",
       {{}, {}, 0.5f}},
      {"no relation, no open-item matching", {{"R", "2024-015", dec("10")}}, std::nullopt, "factuur 2024-015", "10",
       {{}, {}, 0.5f}},
  };
  for (const Case& c : cases) {
    MatchInputs in = base_inputs();
    in.open_items = c.items;
    std::vector<BankEntry> entries{entry(c.amount, CreditDebit::Credit, c.description)};
    entries[0].matched_relation_id = c.relation;
    entries[0].match_confidence = 0.5f;
    TextStore kept;
    match_open_items(entries, Matcher(in), kept);
    EXPECT_EQ((ItemOutcome{owned(entries[0].matched_invoice_ref), owned(entries[0].match_open_item_reason),
                           entries[0].match_confidence}),
              c.want)
        << c.what;
  }
}

}  // namespace
}  // namespace mendavor::bank
