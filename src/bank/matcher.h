// The match suggestions for bank entries: the rule test `wildcard_match`, the line matching
// (user rules, relations by bank account and by name, booking templates, fallback account) and
// the open-item matching. Pure: the inputs are loaded elsewhere (suggestions.h) and prepared once
// into a `Matcher`, whose lookups (IBANs, open items per relation, lower-cased texts) give the
// same results as scanning every rule, relation, template and open item in their loaded order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_statement.h"
#include "core/decimal.h"
#include "core/string_map.h"

namespace mendavor::bank {

class MatchRun;

// One enabled row of `bank_match_rules`, with its texts read (amounts that do not read are
// absent, a confidence that does not read is 0.95).
struct BankMatchRule {
  std::string id;
  std::string name;
  std::int64_t priority = 100;
  std::optional<std::string> counterparty_iban_pattern;
  std::optional<std::string> counterparty_name_pattern;
  std::optional<std::string> description_pattern;
  std::optional<Decimal> amount_min;
  std::optional<Decimal> amount_max;
  std::string direction = "any";
  std::string target_account_id;
  std::optional<std::string> target_relation_id;
  float confidence = 0.95f;
};

// One relation of the company with the numbers of its bank accounts, unchanged.
struct RelationMatcher {
  std::string id;
  std::string name;
  std::vector<std::string> account_numbers;
};

// One booking template with a match condition; `account_id` is its first line's account.
struct TemplateMatcher {
  std::string account_id;
  std::optional<std::string> match_iban;
  std::optional<std::string> match_name_contains;
  std::optional<std::string> relation_id;
};

// One open invoice of a relation; `amount` is what is still open, without sign, at least 0.01.
struct OpenItem {
  std::string relation_id;
  std::string invoice_ref;
  Decimal amount;
};

// Everything the matching of one import reads, in loaded order.
struct MatchInputs {
  std::vector<BankMatchRule> rules;  // lowest priority number first
  std::vector<RelationMatcher> relations;
  std::vector<TemplateMatcher> templates;
  std::vector<OpenItem> open_items;
  std::string debit_account;   // fallback for Debit entries
  std::string credit_account;  // fallback for Credit entries
};

// The confidence values of the matching steps.
inline constexpr float kRelationByAccountConfidence = 0.9f;
inline constexpr float kRelationByNameConfidence = 0.6f;
inline constexpr float kTemplateConfidence = 0.7f;
inline constexpr float kFallbackConfidence = 0.1f;
inline constexpr float kOpenItemByReferenceConfidence = 0.95f;
inline constexpr float kOpenItemByAmountConfidence = 0.85f;
inline constexpr float kDefaultRuleConfidence = 0.95f;

// True when `value` fits `pattern`: "%" stands for any run of characters, both texts compared in
// full Unicode lower case; an empty pattern fits everything, a pattern without "%" only the equal
// text. Pure.
bool wildcard_match(std::string_view pattern, std::string_view value);

// The bytes of a text as a 64-bit set (byte & 63): a text holds a piece only when its set covers
// the piece's, which rejects most rule patterns without a search.
std::uint64_t byte_set(std::string_view text);

// A rule pattern lower-cased and cut at its "%" once, tested against lower-cased values.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);
  // REQUIRES: `lower_value` is lower_case_unicode of the value.
  bool matches(std::string_view lower_value) const { return matches(lower_value, byte_set(lower_value)); }
  // REQUIRES: besides, `value_bytes` is byte_set(lower_value).
  bool matches(std::string_view lower_value, std::uint64_t value_bytes) const;
  // The bytes a value must hold to match (empty for a pattern that matches everything).
  std::uint64_t required_bytes() const { return any_ ? 0 : bytes_; }

 private:
  std::uint64_t bytes_ = 0;  // byte_set of all pieces
  bool any_ = false;    // empty pattern
  bool exact_ = false;  // no "%": `text_` must equal the value
  std::string text_;
  std::optional<std::string> head_;  // must start the value
  std::vector<std::string> middle_;  // found in order
  std::optional<std::string> tail_;  // must end the value
};

// The inputs prepared for matching. Immutable after construction; safe to share between threads.
class Matcher {
 public:
  explicit Matcher(MatchInputs inputs);
  // Moves keep the lookups valid (they point into node-based maps); copies would not.
  Matcher(Matcher&&) = default;
  Matcher& operator=(Matcher&&) = default;
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  const MatchInputs& inputs() const { return inputs_; }

  struct PreparedRule {
    enum class Side : std::uint8_t { Any, Credit, Debit, Never };
    Side side = Side::Any;  // the rule's direction, compared exactly
    std::optional<WildcardPattern> iban;
    std::optional<WildcardPattern> name;
    std::optional<WildcardPattern> description;
    std::optional<__int128> min_cents;  // the amount bounds in cents, when exact
    std::optional<__int128> max_cents;
  };
  struct PreparedOpenItem {
    std::size_t index;  // in inputs_.open_items
    std::string lower_ref;
    std::uint64_t ref_bytes;  // byte_set(lower_ref): a description without them cannot hold it
    std::optional<__int128> cents;  // the amount in cents when it has at most two decimals
  };

 private:
  friend class MatchRun;

  // The cheap first test of a rule, packed tightly: the side and the bytes each text must hold.
  struct RuleFilter {
    PreparedRule::Side side;
    std::uint64_t iban_bytes;
    std::uint64_t name_bytes;
    std::uint64_t description_bytes;
  };

  MatchInputs inputs_;
  std::vector<PreparedRule> rules_;                               // parallel to inputs_.rules
  std::vector<RuleFilter> rule_filters_;                          // parallel to inputs_.rules
  std::vector<std::string> lower_relation_names_;                 // parallel to inputs_.relations
  // Per counterparty IBAN: the first relation holding it as a bank account, and the templates
  // keyed on it (ascending indexes). One lookup per entry serves both steps.
  struct ByIban {
    std::optional<std::size_t> relation;
    std::vector<std::size_t> templates;
  };
  StringMap<ByIban> by_iban_;
  std::vector<std::size_t> templates_without_iban_;                             // ascending indexes
  bool templates_without_iban_need_a_name_ = true;  // each of them has a name condition
  std::vector<std::optional<std::string>> lower_template_names_;  // parallel to inputs_.templates
  StringMap<std::vector<PreparedOpenItem>> open_items_by_relation_;
  // Per relation (parallel to inputs_.relations): its open items, or null.
  std::vector<const std::vector<PreparedOpenItem>*> open_items_of_relation_;
};

// Fills `matched_account_id`, `matched_relation_id` and `match_confidence` of every entry, in list
// order: the first fitting user rule, then the relation by bank account, by name, the first
// fitting template, and the fallback account of the entry's side. Every entry leaves with an
// account. The texts set are kept in `kept` (the store of the entries' file). Cannot fail.
void match_bank_line(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept);

// match_bank_line and then match_open_items, with each entry's texts lower-cased once for both:
// the open-item step of an entry reads only what the line step left on that same entry.
void match_entries(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept);

// For every entry with a `matched_relation_id`: the relation's open item named in the
// description, else the one with the entry's amount (within 0.01); several with that amount only
// give a reason text. Sets `matched_invoice_ref`, `match_open_item_reason` and raises the
// confidence. The texts set are kept in `kept`. Cannot fail.
void match_open_items(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept);

}  // namespace mendavor::bank
