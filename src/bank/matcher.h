// The match suggestions for bank entries: the rule test `wildcard_match`, the line matching
// (user rules, relations by bank account and by name, booking templates, fallback account) and
// the open-item matching. Pure: the inputs are loaded elsewhere (suggestions.h) and prepared once
// into a `Matcher`, whose lookups (IBANs, open items per relation, lower-cased texts) give the
// same results as scanning every rule, relation, template and open item in their loaded order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_statement.h"
#include "bank/match_text.h"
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

// The inputs prepared for matching. Immutable after construction; safe to share between threads.
class Matcher {
 public:
  explicit Matcher(MatchInputs inputs);
  // Moves keep the lookups valid (they hold indexes and offsets, no addresses); copies are not needed.
  Matcher(Matcher&&) = default;
  Matcher& operator=(Matcher&&) = default;
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  const MatchInputs& inputs() const { return inputs_; }

 private:
  friend class MatchRun;

  struct PreparedRule {
    std::optional<WildcardPattern> iban;
    std::optional<WildcardPattern> name;
    std::optional<WildcardPattern> description;
  };
  // The cheap first test of the rules of one side (those whose direction lets an entry of that
  // side through), in loaded order, 64 rules to a chunk: per lower-cased text (IBAN, name,
  // description) and per byte_set bit, the rules that need that bit. A text's missing bits give
  // the rules it turns down in a few steps, however many rules there are. The amount bounds are
  // held in whole cents rounded down (a value at or inside a bound stays so when both are rounded
  // down). Only a rule that passes is tested in full.
  struct RuleChunk {
    std::array<std::array<std::uint64_t, 64>, 3> needing{};
    std::array<std::uint64_t, 3> needed{};       // the bits any rule of the chunk needs, per text
    std::array<std::uint64_t, 3> needing_any{};  // the rules that need some bit of the text
    std::uint64_t all = 0;                       // a bit per rule of the chunk
    std::vector<std::uint8_t> bounded;           // the chunk's rules with an amount bound
  };
  struct RuleFilters {
    std::vector<RuleChunk> chunks;
    std::vector<std::int64_t> min_cents;  // per rule of the side; INT64_MIN without a lower bound
    std::vector<std::int64_t> max_cents;  // INT64_MAX without an upper bound
    std::vector<std::uint32_t> rule;      // index in inputs_.rules
    std::array<bool, 3> any_text{};       // some rule needs bytes of that text
    void add(std::uint32_t index, const PreparedRule& prepared, const BankMatchRule& source);
  };
  // Per counterparty IBAN: the first relation holding it as a bank account, and the templates
  // keyed on it (ascending indexes). One lookup per entry serves both steps.
  struct ByIban {
    std::optional<std::size_t> relation;
    std::vector<std::size_t> templates;
  };
  // An open item's matching keys, the items of one relation side by side in loaded order.
  struct ItemKey {
    std::int64_t cents;        // the amount in cents, when `exact_cents`
    std::uint64_t ref_bytes;   // byte_set of the lower-cased reference: a description without them cannot hold it
    std::uint32_t ref_offset;  // the lower-cased reference in item_refs_
    std::uint32_t ref_length;
    std::uint32_t index;  // in inputs_.open_items
    bool exact_cents;
  };
  struct ItemRange {
    std::uint32_t begin = 0, end = 0;  // in item_keys_
  };

  // The IBAN table: open addressing over a power-of-two number of slots, a cache line each, with
  // the key inside when it is short (every IBAN is) and else in iban_keys_.
  static constexpr std::size_t kInlineKey = 36;
  struct alignas(64) IbanSlot {
    std::uint64_t hash = 0;
    std::uint32_t value = kNoSlot;  // index in by_iban_
    std::uint32_t key_length = 0;
    std::uint32_t key_offset = 0;  // in iban_keys_, for a longer key
    std::array<char, kInlineKey> key{};
    std::string_view key_in(const std::string& keys) const {
      return key_length <= kInlineKey ? std::string_view(key.data(), key_length)
                                      : std::string_view(keys).substr(key_offset, key_length);
    }
  };
  static constexpr std::uint32_t kNoSlot = 0xffffffffu;
  static std::uint64_t iban_hash(std::string_view iban);
  void prefetch_iban(std::uint64_t hash) const {
    if (!iban_slots_.empty()) __builtin_prefetch(&iban_slots_[hash & (iban_slots_.size() - 1)]);
  }
  // REQUIRES: `hash` is iban_hash(iban).
  const ByIban* find_iban(std::string_view iban, std::uint64_t hash) const;
  ByIban& iban_slot(std::string_view iban);

  MatchInputs inputs_;
  std::vector<PreparedRule> rules_;  // parallel to inputs_.rules
  RuleFilters credit_rules_;
  RuleFilters debit_rules_;
  std::vector<std::string> lower_relation_names_;  // parallel to inputs_.relations
  std::vector<IbanSlot> iban_slots_;
  std::string iban_keys_;
  std::vector<ByIban> by_iban_;
  std::vector<std::size_t> templates_without_iban_;               // ascending indexes
  bool templates_without_iban_need_a_name_ = true;                // each of them has a name condition
  std::vector<std::optional<std::string>> lower_template_names_;  // parallel to inputs_.templates
  std::vector<ItemKey> item_keys_;
  std::string item_refs_;
  std::vector<ItemRange> items_of_relation_;   // parallel to inputs_.relations
  StringMap<ItemRange> items_by_relation_id_;  // for relations named by a rule or template only
};

// Fills `matched_account_id`, `matched_relation_id` and `match_confidence` of every entry, in list
// order: the first fitting user rule, then the relation by bank account, by name, the first
// fitting template, and the fallback account of the entry's side. Every entry leaves with an
// account. The texts set are kept in `kept` (the store of the entries' file). Cannot fail.
void match_bank_line(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept);

// match_bank_line and then match_open_items, with each entry's texts lower-cased once for both:
// the open-item step of an entry reads only what the line step left on that same entry.
void match_entries(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept);

// match_entries on the entries of every statement; the texts set are kept once per run. A large
// file (8,192 entries or more) is matched on up to four threads, each over consecutive entries
// with a run of its own, whose texts `kept` takes over: the results are those of one run.
void match_statements(std::vector<BankStatement>& statements, const Matcher& matcher, TextStore& kept);

// For every entry with a `matched_relation_id`: the relation's open item named in the
// description, else the one with the entry's amount (within 0.01); several with that amount only
// give a reason text. Sets `matched_invoice_ref`, `match_open_item_reason` and raises the
// confidence. The texts set are kept in `kept`. Cannot fail.
void match_open_items(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept);

}  // namespace mendavor::bank
