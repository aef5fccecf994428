// The rule test, the order of the line matching and the open-item matching, on inputs built here.
#include "bank/matcher.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>

#include "core/cpus.h"
#include "core/text_case.h"

namespace mendavor::bank {
namespace {

// Dereferences the parse result directly, so the text must be a valid decimal. Meant for the
// literals and generated numbers of these tests.
Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

// Each row is one pattern on one value. The pieces between the "%" signs must occur in order
// without overlapping: "a%b%c" fits "a-c-b-c" but not "a-c-b", which has no "c" at its end.
// Accents count, so "%een%" does not fit "ÉÉN".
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
      {"ABC", "abc", true},  // no "%": equal after lower-casing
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
      {"%ÉÉN%", "Een of ÉÉN keer", true},  // full Unicode lower case on both sides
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
  // Fields not set here keep the defaults of BankEntry. A missing name or IBAN stays nullopt,
  // which the matching treats differently from an empty text in some steps.
  BankEntry e;
  e.amount = dec(amount);
  e.credit_debit = side;
  e.description = description;
  e.counterparty_name = name;
  e.counterparty_iban = iban;
  return e;
}

// Copies a view into a string of its own, so a result can still be compared after the TextStore or
// the entries behind the view are gone. A missing text stays missing and does not become empty.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Sets no condition, direction or confidence, so a test adds just what it is about. With the
// defaults such a rule fits both debit and credit entries and gives 0.95, as the expected outcomes
// below show.
BankMatchRule rule(std::string_view id, std::string_view target) {
  BankMatchRule r;
  r.id = std::string(id);
  r.name = std::string(id);
  r.target_account_id = std::string(target);
  return r;
}

// The confidence is compared exactly, without a tolerance. That works because the matching assigns
// or takes the larger of fixed values and never computes a new one.
struct Outcome {
  std::optional<std::string> account;
  std::optional<std::string> relation;
  float confidence;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest finds this by the type's namespace and uses it to print a failed comparison, so it
// must stay in the same namespace as Outcome. A missing text prints as "-".
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << o.account.value_or("-") << " " << o.relation.value_or("-") << " " << o.confidence;
}

// Runs the line matching on a single entry with a Matcher built for this call, so a change to the
// inputs between two calls takes effect. The texts are copied with owned before the entries and
// the store go out of scope at the return.
Outcome match_one(const MatchInputs& inputs, BankEntry e) {
  std::vector<BankEntry> entries{std::move(e)};
  TextStore kept;
  match_bank_line(entries, Matcher(inputs), kept);
  return {owned(entries[0].matched_account_id), owned(entries[0].matched_relation_id), entries[0].match_confidence};
}

// The two accounts are the fallback for an entry that gets no account from a rule or a template;
// the tests recognise that case by 47990 or 80002 with confidence 0.1 when no relation is found
// either.
MatchInputs base_inputs() {
  MatchInputs in;
  in.debit_account = "47990";
  in.credit_account = "80002";
  return in;
}

// The rules are tried in list order and all conditions a rule has must fit. An entry that fits
// none falls through to the fallback account of its side, which is how the tests see that a rule
// was refused.
TEST(MatchBankLine, RulesFitOnEveryFilledCondition) {
  MatchInputs in = base_inputs();
  BankMatchRule abo = rule("abo", "8100");
  abo.direction = "credit";
  abo.description_pattern = "%abonnement%";
  // Equal bounds accept just one size, since both bounds are inclusive. The sign is dropped before
  // comparing: -100 fits and 100.01 does not.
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
  // A missing IBAN is matched as an empty text: "NL%RABO%" refuses it, "%" accepts it. The change
  // has to go to the copy in in.rules, as the local rabo is no longer connected to it.
  in.rules[2].counterparty_iban_pattern = "%";
  EXPECT_EQ(match_one(in, entry("1", CreditDebit::Debit, "x")), (Outcome{"4200", {}, 0.95f}));
}

// The steps run as rule, relation by IBAN, relation by name, template, fallback account. Later
// steps may replace or raise what earlier ones set, and each row pins down one such interaction by
// its account, relation and confidence.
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
  // A "%" on the name also fits an entry without a name, so this rule fits in every row that uses
  // it. It names R1, which lets a row show whether an IBAN relation replaces the rule's.
  BankMatchRule to_r1 = rule("to_r1", "4000");
  to_r1.counterparty_name_pattern = "%";
  to_r1.target_relation_id = "R1";
  // The 0.5 lies below the 0.9 of a relation found by IBAN, so the raise to 0.9 becomes visible;
  // with the default 0.95 the result would not change.
  BankMatchRule low = rule("low", "4001");
  low.description_pattern = "%x%";
  low.confidence = 0.5f;
  BankMatchRule any_text = rule("any", "4002");
  any_text.description_pattern = "%";
  // The fields are account, IBAN, part of the name, relation. Both templates name R2 while "HEIJN"
  // occurs in the name of R1, so a row can tell a template's relation from one found by name. An
  // entry with name "heijn" and IBAN NL02ENECO fits both, and the first in the list must win.
  const TemplateMatcher by_iban{"6000", "NL02ENECO", std::nullopt, "R2"};
  const TemplateMatcher by_name{"6100", std::nullopt, "HEIJN", "R2"};
  const Case cases[] = {
      {"the first fitting rule wins",
       {any_text, to_r1},
       {},
       entry("1", CreditDebit::Debit, "x", "Jan"),
       {"4002", std::nullopt, 0.95f}},
      {"a rule's relation stays without an IBAN relation",
       {to_r1},
       {},
       entry("1", CreditDebit::Debit, "x", "Jan"),
       {"4000", "R1", 0.95f}},
      {"an IBAN relation replaces the rule's relation, confidence at least 0.9",
       {to_r1},
       {},
       entry("1", CreditDebit::Debit, "x", "Z", "NL02ENECO"),
       {"4000", "R2", 0.95f}},
      {"an IBAN relation raises a low rule confidence",
       {low},
       {},
       entry("1", CreditDebit::Debit, "x", std::nullopt, "NL02ENECO"),
       {"4001", "R2", 0.9f}},
      {"a relation by name drops the rule's confidence to 0.6",
       {any_text},
       {},
       entry("1", CreditDebit::Debit, "x", "heijn"),
       {"4002", "R1", 0.6f}},
      {"the name contains the relation's name",
       {},
       {},
       entry("1", CreditDebit::Credit, "x", "ENECO Services BV"),
       {"80002", "R2", 0.6f}},
      {"an empty counterparty name takes the first relation",
       {},
       {},
       entry("1", CreditDebit::Credit, "x", ""),
       {"80002", "R1", 0.6f}},
      {"a template replaces the rule's account and keeps its higher confidence",
       {any_text},
       {by_iban},
       entry("1", CreditDebit::Debit, "x", std::nullopt, "NL02ENECO"),
       {"6000", "R2", 0.95f}},
      {"a template gives its relation when none is found and 0.7",
       {},
       {by_iban, by_name},
       entry("1", CreditDebit::Debit, "x", "Winkel HEIJN"),
       {"6100", "R2", 0.7f}},
      {"a template IBAN is compared byte for byte",
       {},
       {by_iban},
       entry("1", CreditDebit::Debit, "x", std::nullopt, "nl02eneco"),
       {"47990", std::nullopt, 0.1f}},
      {"templates keep their loaded order across the IBAN index",
       {},
       {by_name, by_iban},
       entry("1", CreditDebit::Debit, "x", "heijn", "NL02ENECO"),
       {"6100", "R2", 0.9f}},
      {"a template without conditions fits an entry without a name",
       {},
       {by_name, {"6200", {}, {}, {}}},
       entry("1", CreditDebit::Debit, "x"),
       {"6200", std::nullopt, 0.7f}},
      {"the relation by IBAN with the fallback account",
       {},
       {},
       entry("5", CreditDebit::Credit, "x", std::nullopt, "NL01AHBANK"),
       {"80002", "R1", 0.9f}},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps the two relations but stops the rules and templates of one
    // row from reaching the next.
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

// A single reference found in the description wins; with none or several, the amount is tried. The
// confidence starts at 0.5, so a row that ends at 0.5 shows that the step left it alone.
TEST(MatchOpenItems, ByReferenceThenByAmount) {
  struct Case {
    std::string_view what;
    std::vector<OpenItem> items;
    std::optional<std::string> relation;
    std::string_view description;
    std::string_view amount;
    ItemOutcome want;
  };
  // In the third row both "15" and "2024-015" occur in the description, so the reference does not
  // decide. The amount then does: 60.00 differs by 10 from the first item and by 0 from the
  // second.
  const Case cases[] = {
      {"one reference in the description",
       {{"R", "2024-015", dec("50")}, {"R", "2024-016", dec("60")}},
       "R",
       "Betaling factuur 2024-015",
       "10",
       {"2024-015", "Factuur 2024-015 in omschrijving", 0.95f}},
      {"references compared in lower case, written as stored",
       {{"R", "INV-7", dec("50")}},
       "R",
       "betaling inv-7",
       "10",
       {"INV-7", "Factuur INV-7 in omschrijving", 0.95f}},
      {"two references contained: the amount decides",
       {{"R", "15", dec("50")}, {"R", "2024-015", dec("60")}},
       "R",
       "Betaling factuur 2024-015",
       "60.00",
       {"2024-015", "Exacte bedrag-match op factuur 2024-015", 0.85f}},
      {"two items with the amount: a reason only",
       {{"R", "A", dec("121.00")}, {"R", "B", dec("121.00")}},
       "R",
       "x",
       "-121.00",
       {std::nullopt, "Meerdere openstaande posten met bedrag 121.00 \u2014 handmatig kiezen", 0.5f}},
      {"a difference below a cent matches",
       {{"R", "A", dec("120.995")}},
       "R",
       "x",
       "121.00",
       {"A", "Exacte bedrag-match op factuur A", 0.85f}},
      {"a difference of a cent does not", {{"R", "A", dec("120.99")}}, "R", "x", "121.00", {{}, {}, 0.5f}},
      {"an empty reference is never in a description", {{"R", "", dec("9")}}, "R", "x", "1", {{}, {}, 0.5f}},
      {"another relation's items are no candidates",
       {{"S", "2024-015", dec("10")}},
       "R",
       "factuur 2024-015",
       "10",
       {{}, {}, 0.5f}},
      {"no relation, no open-item matching",
       {{"R", "2024-015", dec("10")}},
       std::nullopt,
       "factuur 2024-015",
       "10",
       {{}, {}, 0.5f}},
  };
  for (const Case& c : cases) {
    MatchInputs in = base_inputs();
    in.open_items = c.items;
    std::vector<BankEntry> entries{entry(c.amount, CreditDebit::Credit, c.description)};
    // Stands in for the line matching, which normally sets the relation and confidence first.
    // Without a relation there are no candidates, whatever the description says.
    entries[0].matched_relation_id = c.relation;
    entries[0].match_confidence = 0.5f;
    TextStore kept;
    // The Matcher is a temporary and ends with this statement, so the texts read below must live
    // in kept or in the inputs, not in the Matcher.
    match_open_items(entries, Matcher(in), kept);
    EXPECT_EQ((ItemOutcome{owned(entries[0].matched_invoice_ref), owned(entries[0].match_open_item_reason),
                           entries[0].match_confidence}),
              c.want)
        << c.what;
  }
}

// The matching as a plain scan over every rule, relation, template and open item, each text
// lower-cased where it is compared: what the prepared Matcher must reproduce exactly.
namespace plain {

// Lower-cases both whole texts, splits the pattern at "%" and walks the pieces from left to right.
// "NL%RABO%" becomes "nl", "rabo" and "": the first must start the value, a middle one may stand
// anywhere behind the previous one, and an empty last one leaves the end free.
bool wildcard(std::string_view pattern, std::string_view value) {
  if (pattern.empty()) return true;
  const std::string p = lower_case_unicode(pattern);
  const std::string v = lower_case_unicode(value);
  // Without "%" the whole value must be equal. This case must be settled here, because the loop
  // below would treat a lone piece as a start only and accept "abcd" for "abc".
  if (p.find('%') == std::string::npos) return p == v;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = p.find('%'); at != std::string::npos; at = p.find('%', start)) {
    pieces.push_back(p.substr(start, at - start));
    start = at + 1;
  }
  // The rest behind the last "%" is always added, even when empty, so there are at least two
  // pieces and the first is never also the last.
  pieces.push_back(p.substr(start));
  std::size_t pos = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (piece.empty()) continue;
    if (i == 0) {
      // compare stops at the end of a shorter value and then reports a difference, so no length
      // check is needed.
      if (v.compare(0, piece.size(), piece) != 0) return false;
      pos = piece.size();
    } else if (i + 1 == pieces.size()) {
      // The room behind pos is checked first: it keeps the last piece from overlapping earlier
      // ones and the start position from going below zero. For "a%a" on "a", pos is 1 and no room
      // is left, so the value is refused.
      return v.size() - pos >= piece.size() && v.compare(v.size() - piece.size(), piece.size(), piece) == 0;
    } else {
      // Taking the earliest occurrence leaves the most text for the remaining pieces, so no
      // fitting value is missed. For "%b%b%" on "abab" the finds are at 1 and 3.
      std::size_t found = v.find(piece, pos);
      if (found == std::string::npos) return false;
      pos = found + piece.size();
    }
  }
  return true;
}

// An empty part is contained in every text. That is why an empty counterparty name takes the first
// relation, and why callers that do not want this check for empty themselves.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Result {
  std::optional<std::string> account, relation, invoice, reason;
  float confidence = 0;
  friend bool operator==(const Result&, const Result&) = default;
};

void PrintTo(const Result& r, std::ostream* out) {
  *out << r.account.value_or("-") << " | " << r.relation.value_or("-") << " | " << r.invoice.value_or("-") << " | "
       << r.reason.value_or("-") << " | " << r.confidence;
}

// Computes the expected result of one entry straight from the inputs, without changing either. The
// steps must keep this order, since later ones test whether a relation or account is already set
// and compare with the confidence so far.
Result match(const MatchInputs& in, const BankEntry& e) {
  Result r;
  const Decimal size = e.amount.abs();
  // Patterns see a missing IBAN or name as empty. The steps after the rules still ask the optional
  // itself, so that a missing text does not equal an empty one there.
  const std::string iban(e.counterparty_iban.value_or(""));
  const std::string name(e.counterparty_name.value_or(""));
  for (const BankMatchRule& rule : in.rules) {
    // The direction is compared as written, so "Debit" equals none of the three and such a rule
    // never fits.
    const bool side = rule.direction == "any" ||
                      (rule.direction == "credit" && e.credit_debit == CreditDebit::Credit) ||
                      (rule.direction == "debit" && e.credit_debit == CreditDebit::Debit);
    if (!side) continue;
    if (rule.counterparty_iban_pattern && !wildcard(*rule.counterparty_iban_pattern, iban)) continue;
    if (rule.counterparty_name_pattern && !wildcard(*rule.counterparty_name_pattern, name)) continue;
    if (rule.description_pattern && !wildcard(*rule.description_pattern, e.description)) continue;
    if (rule.amount_min && size < *rule.amount_min) continue;
    if (rule.amount_max && size > *rule.amount_max) continue;
    r.account = rule.target_account_id;
    if (rule.target_relation_id) r.relation = rule.target_relation_id;
    r.confidence = rule.confidence;
    break;
  }
  if (e.counterparty_iban) {
    for (const RelationMatcher& relation : in.relations) {
      // Account numbers are compared byte for byte, without lower-casing or removing spaces. If
      // several relations list the same number, the first one wins.
      if (std::find(relation.account_numbers.begin(), relation.account_numbers.end(), iban) ==
          relation.account_numbers.end()) {
        continue;
      }
      // Overwrites the relation a rule may have set, while the confidence can only rise: 0.5
      // becomes 0.9 and 0.95 stays.
      r.relation = relation.id;
      r.confidence = std::max(r.confidence, kRelationByAccountConfidence);
      break;
    }
  }
  // The name is used only when neither the rule nor the IBAN gave a relation, and only when the
  // entry has a name, even an empty one.
  if (!r.relation && e.counterparty_name) {
    const std::string lower = lower_case_unicode(name);
    for (const RelationMatcher& relation : in.relations) {
      const std::string relation_name = lower_case_unicode(relation.name);
      if (!contains(relation_name, lower) && !contains(lower, relation_name)) continue;
      r.relation = relation.id;
      // Assigned, not raised: a rule's 0.95 drops to 0.6 when the relation rests on the name
      // alone.
      r.confidence = kRelationByNameConfidence;
      break;
    }
  }
  for (const TemplateMatcher& t : in.templates) {
    // The presence check matters for a template whose IBAN is empty: it must not fit an entry that
    // has no IBAN. The name condition below does the same. A template with neither condition fits
    // every entry.
    if (t.match_iban && (!e.counterparty_iban || iban != *t.match_iban)) continue;
    if (t.match_name_contains &&
        (!e.counterparty_name || !contains(lower_case_unicode(name), lower_case_unicode(*t.match_name_contains)))) {
      continue;
    }
    // Replaces the account of a rule, but gives its own relation only when none is known yet. The
    // first fitting template ends the search.
    r.account = t.account_id;
    if (t.relation_id && !r.relation) r.relation = t.relation_id;
    r.confidence = std::max(r.confidence, kTemplateConfidence);
    break;
  }
  if (!r.account) {
    r.account = e.credit_debit == CreditDebit::Debit ? in.debit_account : in.credit_account;
    // The larger value is kept because a relation may already have been found: with one found by
    // IBAN the entry gets the fallback account and still 0.9.
    r.confidence = std::max(r.confidence, kFallbackConfidence);
  }
  if (!r.relation) return r;
  std::vector<const OpenItem*> candidates;
  for (const OpenItem& item : in.open_items) {
    if (item.relation_id == *r.relation) candidates.push_back(&item);
  }
  if (candidates.empty()) return r;
  const std::string description = lower_case_unicode(e.description);
  std::vector<const OpenItem*> by_reference;
  for (const OpenItem* item : candidates) {
    const std::string ref = lower_case_unicode(item->invoice_ref);
    // An empty reference is contained in any description, so it has to be excluded explicitly.
    if (!ref.empty() && contains(description, ref)) by_reference.push_back(item);
  }
  if (by_reference.size() == 1) {
    r.invoice = by_reference[0]->invoice_ref;
    r.reason = "Factuur " + by_reference[0]->invoice_ref + " in omschrijving";
    r.confidence = std::max(r.confidence, kOpenItemByReferenceConfidence);
    return r;
  }
  std::vector<const OpenItem*> by_amount;
  // Goes over all candidates again, not just those whose reference was found. An item that the
  // description does not mention can therefore still win by its amount.
  for (const OpenItem* item : candidates) {
    // The limit is strict: 120.995 against 121.00 differs by 0.005 and fits, 120.99 differs by
    // 0.01 and does not. The entry's sign is already dropped, the item's amount is used as it is.
    if ((item->amount - size).abs() < dec("0.01")) by_amount.push_back(item);
  }
  if (by_amount.size() == 1) {
    r.invoice = by_amount[0]->invoice_ref;
    r.reason = "Exacte bedrag-match op factuur " + by_amount[0]->invoice_ref;
    r.confidence = std::max(r.confidence, kOpenItemByAmountConfidence);
  } else if (by_amount.size() > 1) {
    // Several items with the amount give a reason for the user but no invoice, and the confidence
    // stays as it was. The text shows the entry's size, not an item's amount.
    r.reason = "Meerdere openstaande posten met bedrag " + size.to_string() + " \u2014 handmatig kiezen";
  }
  return r;
}

}  // namespace plain

// Generated inputs and entries full of near misses (case, accents, a final sigma, IBANs in another
// case, amounts a fraction of a cent apart, names and references inside one another): the prepared
// matching gives every entry what the plain scan gives it.
TEST(MatchEntries, EqualToThePlainScanOnGeneratedInputs) {
  // The fixed seed repeats the same inputs in each run, so a reported round and entry can be found
  // again. Adding or moving a draw changes everything drawn after it.
  std::mt19937 random(20261217);
  // Returns a copy of the element, so picking from a temporary array is fine. The list must not be
  // empty, because its size is the divisor.
  auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  const std::string_view words[] = {"abonnement", "ABONNEMENT", "Huur",     "huur", "ÉÉN",    "één",
                                    "straße",     "STRASSE",    "ΟΔΟΣ",     "οδος", "winkel", "Albert Heijn",
                                    "heijn",      "AH",         "factuur",  "F1",   "f1",     "F12",
                                    "2024-015",   "15",         "İstanbul", "x",    ""};
  const std::string_view ibans[] = {"NL01RABO0001", "nl01rabo0001",   "NL02INGB0002", "DE03BANK0003",
                                    "NL04ABNA0004", "NL05 RABO 0005", "BE06KRED0006", ""};
  // The values lie on both sides of the one-cent limit: 10 and 10.001 count as equal, 10 and 10.01
  // do not. Equal values written with different decimals, such as 121 and 121.00, are included
  // too.
  const std::string_view amounts[] = {"0",   "0.01",   "9.99",    "10",      "10.00",  "10.001", "10.005",    "10.01",
                                      "121", "121.00", "120.995", "121.004", "99.999", "100",    "1000000.01"};
  // Joins one to most words, so most must be at least 1. About a third of the joins have no space,
  // which puts names and references inside longer words.
  auto words_text = [&](int most) {
    std::string text;
    for (int i = 0, n = 1 + static_cast<int>(random() % most); i < n; ++i) {
      if (i) text += chance(70) ? " " : "";
      text += pick(words);
    }
    return text;
  };
  // May give no "%" at all, several in a row, or an empty pattern, which fits everything.
  auto pattern = [&] {
    std::string text = chance(50) ? "%" : "";
    text += words_text(2);
    if (chance(30)) text += "%" + std::string(pick(words));
    if (chance(50)) text += "%";
    return text;
  };
  auto amount = [&] { return dec(pick(amounts)); };

  for (int round = 0; round < 30; ++round) {
    MatchInputs in = base_inputs();
    // The list lengths in this round start at zero, so inputs without rules, relations, templates
    // or open items can occur as well.
    for (int i = 0, n = static_cast<int>(random() % 12); i < n; ++i) {
      BankMatchRule r = rule(fmt::format("rule{}", i), fmt::format("4{:03}", i));
      r.direction = pick(std::array<std::string_view, 5>{"any", "credit", "debit", "Debit", "any"});
      if (chance(30))
        r.counterparty_iban_pattern = chance(50) ? pattern() : std::string(pick(ibans)).substr(0, 4) + "%";
      if (chance(30)) r.counterparty_name_pattern = pattern();
      if (chance(40)) r.description_pattern = pattern();
      // The bounds are drawn independently. A minimum above the maximum gives a rule that fits
      // nothing, and both matchings must agree on that too.
      if (chance(20)) r.amount_min = amount();
      if (chance(20)) r.amount_max = amount();
      // Draws R0 to R5 while at most R0 to R4 exist as relations, so a rule can name a relation
      // that is not in the inputs. Its id must still be passed on.
      if (chance(30)) r.target_relation_id = fmt::format("R{}", random() % 6);
      if (chance(30)) r.confidence = pick(std::array<float, 3>{0.5f, 0.75f, 0.99f});
      in.rules.push_back(r);
    }
    for (int i = 0, n = static_cast<int>(random() % 6); i < n; ++i) {
      // An empty relation name is contained in every counterparty name, so such a relation takes
      // each entry that reaches it in the search by name.
      RelationMatcher relation{fmt::format("R{}", i), chance(10) ? "" : words_text(2), {}};
      for (int k = 0, m = static_cast<int>(random() % 3); k < m; ++k)
        relation.account_numbers.emplace_back(pick(ibans));
      in.relations.push_back(relation);
    }
    for (int i = 0, n = static_cast<int>(random() % 6); i < n; ++i) {
      TemplateMatcher t{fmt::format("6{:03}", i), {}, {}, {}};
      if (chance(50)) t.match_iban = std::string(pick(ibans));
      if (chance(50)) t.match_name_contains = words_text(1);
      if (chance(40)) t.relation_id = fmt::format("R{}", random() % 6);
      in.templates.push_back(t);
    }
    for (int i = 0, n = static_cast<int>(random() % 20); i < n; ++i) {
      in.open_items.push_back(OpenItem{fmt::format("R{}", random() % 6), std::string(pick(words)), amount().abs()});
    }
    const Matcher matcher(in);
    std::vector<std::string> texts;  // the entries' texts, alive as long as the entries
    // An entry adds at most three texts, so 200 entries need at most 600. Without the reserve the
    // vector could grow and move its strings, and the views and the reference to the description
    // would dangle.
    texts.reserve(600);
    std::vector<BankEntry> entries;
    for (int i = 0; i < 200; ++i) {
      const std::string& description = texts.emplace_back(words_text(4));
      std::optional<std::string_view> name, iban;
      if (chance(50)) name = texts.emplace_back(words_text(2));
      if (chance(60)) iban = texts.emplace_back(pick(ibans));
      entries.push_back(
          entry(pick(amounts), chance(50) ? CreditDebit::Credit : CreditDebit::Debit, description, name, iban));
    }
    TextStore kept;
    // The matching writes its results into this copy. The untouched entries remain the input of
    // the plain scan and supply the texts of the failure message.
    std::vector<BankEntry> matched = entries;
    match_entries(matched, matcher, kept);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const BankEntry& e = matched[i];
      EXPECT_EQ((plain::Result{owned(e.matched_account_id), owned(e.matched_relation_id), owned(e.matched_invoice_ref),
                               owned(e.match_open_item_reason), e.match_confidence}),
                plain::match(in, entries[i]))
          << "round " << round << ", entry " << i << ": '" << entries[i].description << "' name '"
          << entries[i].counterparty_name.value_or("-") << "' iban '" << entries[i].counterparty_iban.value_or("-")
          << "'";
    }
  }
}

}  // namespace
}  // namespace mendavor::bank

namespace mendavor::bank {
namespace {

// A file large enough to be matched on several threads, with statements of uneven sizes (an
// empty one, one of a single entry), gives every entry what one run over each statement gives
// it, and its texts outlive the threads' runs in the file's store.
TEST(MatchStatements, ALargeFileMatchedInPartsEqualsOneRun) {
  MatchInputs in = base_inputs();
  for (int i = 0; i < 8; ++i) {
    BankMatchRule r = rule(fmt::format("rule{}", i), fmt::format("4{:03}", i));
    // Even rules look at the description and odd ones at the start of the name, so an entry can
    // fit through either. Rules 0, 3 and 6 also name a relation: R0, R21 and R42.
    if (i % 2 == 0) r.description_pattern = fmt::format("%abonnement {}%", i);
    if (i % 2 == 1) r.counterparty_name_pattern = fmt::format("winkel {}%", i);
    if (i % 3 == 0) r.target_relation_id = fmt::format("R{}", i * 7);
    if (i % 4 == 1) r.amount_max = dec("500");
    r.direction = i % 3 == 1 ? "credit" : "any";
    in.rules.push_back(r);
  }
  for (int i = 0; i < 60; ++i) {
    in.relations.push_back(
        RelationMatcher{fmt::format("R{}", i), fmt::format("Klant {}", i), {fmt::format("NL{:02}BANK{:06}", i, i)}});
  }
  for (int i = 0; i < 10; ++i) {
    TemplateMatcher t{fmt::format("6{:03}", i), {}, {}, {}};
    if (i % 2 == 0) t.match_iban = fmt::format("NL{:02}BANK{:06}", i * 5, i * 5);
    if (i % 2 == 1) t.match_name_contains = fmt::format("leverancier {}", i);
    if (i % 3 == 0) t.relation_id = fmt::format("R{}", i + 1);
    in.templates.push_back(t);
  }
  for (int i = 0; i < 300; ++i) {  // some relations with two items of one amount
    // Item 61, for example, belongs to R1 with reference F1-1 and amount 71.25. Each of the 60
    // relations gets five references, ending in -0 to -4.
    in.open_items.push_back(OpenItem{fmt::format("R{}", i % 60), fmt::format("F{}-{}", i % 60, i / 60),
                                     dec(fmt::format("{}.25", 10 + i % 97))});
  }
  const Matcher matcher(in);

  std::vector<std::string> texts;  // the entries' texts, alive as long as the entries
  // Must not be exceeded, as growing would move the strings the entries view. The 29,002 entries
  // add at most two texts each, a description and a name or an IBAN.
  texts.reserve(3 * 30'000);
  // The entry depends on i alone, through remainders with different divisors, so names, IBANs,
  // references and amounts mix in many combinations. An entry has a name or an IBAN or neither,
  // never both.
  auto make_entry = [&](int i) {
    const int relation = i % 70;  // a few unknown to the inputs
    // The reference ends in -0 to -5 while the open items stop at -4, so some descriptions name an
    // invoice that does not exist.
    std::string& description = texts.emplace_back(i % 5 == 0   ? fmt::format("Betaling factuur F{}-{}", relation, i % 6)
                                                  : i % 7 == 0 ? fmt::format("ABONNEMENT {} maart", i % 9)
                                                               : fmt::format("Overboeking {}", i));
    std::optional<std::string_view> name, iban;
    if (i % 4 == 0) {
      name = texts.emplace_back(i % 8 == 0 ? fmt::format("Klant {}", relation)
                                           : fmt::format("Winkel {} Leverancier {}", i % 9, i % 11));
    } else if (i % 13 != 0) {
      iban = texts.emplace_back(fmt::format("NL{:02}BANK{:06}", relation, relation));
    }
    // Every third entry is a debit with 25 cents, the cents of all open items, so that amount
    // matches can occur. Entry 6, for example, is a debit of 16.25.
    return entry(fmt::format("{}.{:02}", 10 + i % 97, i % 3 == 0 ? 25 : i % 100),
                 i % 3 ? CreditDebit::Credit : CreditDebit::Debit, description, name, iban);
  };
  std::vector<BankStatement> statements(4);
  const std::size_t sizes[] = {7'001, 0, 1, 22'000};
  // Counts on across the statements, so no two entries share an index: the first statement has 0
  // to 7000, the single entry is 7001, and the last statement starts at 7002.
  int next = 0;
  for (std::size_t s = 0; s < statements.size(); ++s) {
    for (std::size_t k = 0; k < sizes[s]; ++k) statements[s].entries.push_back(make_entry(next++));
  }

  // Copied before any matching, so both runs start from the same unmatched entries.
  std::vector<BankStatement> one_run = statements;
  TextStore one_run_kept;
  for (BankStatement& statement : one_run) match_entries(statement.entries, matcher, one_run_kept);

  // Held in an optional so that the store the matching wrote to can be destroyed before the
  // results are read. A text still tied to that object and not to the moved store would then be
  // invalid.
  std::optional<TextStore> parts_kept(std::in_place);
  match_statements(statements, matcher, *parts_kept);
  const TextStore kept = std::move(*parts_kept);  // the views stay valid when the store moves
  parts_kept.reset();

  std::size_t with_invoice = 0, by_rule = 0;
  for (std::size_t s = 0; s < statements.size(); ++s) {
    for (std::size_t k = 0; k < statements[s].entries.size(); ++k) {
      const BankEntry& got = statements[s].entries[k];
      const BankEntry& want = one_run[s].entries[k];
      with_invoice += got.matched_invoice_ref.has_value();
      // The rules' accounts are 4000 to 4007, while the templates' start with 6 and the fallbacks
      // are 47990 and 80002, so the prefix "400" singles out entries whose account came from a
      // rule.
      by_rule += got.matched_account_id.value_or("").starts_with("400");  // the rules' accounts
      EXPECT_EQ(
          (plain::Result{owned(got.matched_account_id), owned(got.matched_relation_id), owned(got.matched_invoice_ref),
                         owned(got.match_open_item_reason), got.match_confidence}),
          (plain::Result{owned(want.matched_account_id), owned(want.matched_relation_id),
                         owned(want.matched_invoice_ref), owned(want.match_open_item_reason), want.match_confidence}))
          << "statement " << s << ", entry " << k;
    }
  }
  // Every kind of result is met, and the parts kept their texts apart: the first and the last
  // entry share the fallback account but not its copy.
  EXPECT_GT(with_invoice, 1'000u);
  EXPECT_GT(by_rule, 100u);
  // This is the entry with index 1: a credit with description "Overboeking 1" and an IBAN that
  // belongs to R1 but to no template. No rule or template fits, so it gets the credit fallback
  // account.
  const BankEntry& first = statements[0].entries[1];
  auto last = std::find_if(statements[3].entries.rbegin(), statements[3].entries.rend(),
                           [&](const BankEntry& e) { return e.matched_account_id == in.credit_account; });
  // These two checks end the test on failure, because the comparison below dereferences both the
  // account and the iterator.
  ASSERT_EQ(first.matched_account_id, in.credit_account);
  ASSERT_NE(last, statements[3].entries.rend());
  if (usable_cpus() > 1) {  // split only over the CPUs this process may use
    // Compares addresses, not contents: the two texts are equal, and different addresses show that
    // they are separate copies.
    EXPECT_NE((*first.matched_account_id).data(), (*last->matched_account_id).data());
  }
}

}  // namespace
}  // namespace mendavor::bank
