// The line matching and the open-item matching over prepared inputs.
#include "bank/matcher.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

#include "core/text_case.h"

namespace mendavor::bank {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lower-cases `text` into `out`, reusing its storage: the matching lowers a few texts per entry.
void lower_into(std::string_view text, std::string& out) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      out = lower_case_unicode(text);
      return;
    }
  }
  out.assign(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

// The lower-cased texts of the entry being matched, each made on first use; one set of buffers
// serves every entry of a call.
class LowerTexts {
 public:
  struct Text {
    std::string lower;
    std::uint64_t bytes = 0;
    bool have = false;
  };

  void reset(const BankEntry& entry) {
    entry_ = &entry;
    description_.have = name_.have = iban_.have = false;
  }
  const Text& description() { return get(description_, entry_->description); }
  const Text& name() { return get(name_, text_of(entry_->counterparty_name)); }
  const Text& iban() { return get(iban_, text_of(entry_->counterparty_iban)); }

 private:
  static const Text& get(Text& slot, std::string_view text) {
    if (!slot.have) {
      lower_into(text, slot.lower);
      slot.bytes = byte_set(slot.lower);
      slot.have = true;
    }
    return slot;
  }
  static std::string_view text_of(const OptionalText& text) { return text.value_or(std::string_view()); }
  const BankEntry* entry_ = nullptr;
  Text description_;
  Text name_;
  Text iban_;
};

bool fits(const std::optional<WildcardPattern>& pattern, const LowerTexts::Text& text) {
  return !pattern || pattern->matches(text.lower, text.bytes);
}

// The amount in cents when that is exact (at most two decimals).
std::optional<__int128> cents_of(const Decimal& amount) {
  if (amount.scale() > 2) return std::nullopt;
  __int128 cents = amount.mantissa();
  for (int s = amount.scale(); s < 2; ++s) cents *= 10;
  return cents;
}

Matcher::PreparedRule::Side side_of(std::string_view direction) {
  using Side = Matcher::PreparedRule::Side;
  if (direction == "any") return Side::Any;
  if (direction == "credit") return Side::Credit;
  if (direction == "debit") return Side::Debit;
  return Side::Never;
}

// The entry's amount without sign, and in cents when that is exact.
struct Size {
  Decimal value;
  std::optional<__int128> cents;
};

bool at_least(const Size& size, const Decimal& bound, const std::optional<__int128>& bound_cents) {
  if (size.cents && bound_cents) return *size.cents >= *bound_cents;
  return size.value >= bound;
}

bool at_most(const Size& size, const Decimal& bound, const std::optional<__int128>& bound_cents) {
  if (size.cents && bound_cents) return *size.cents <= *bound_cents;
  return size.value <= bound;
}

bool rule_fits(const BankMatchRule& rule, const Matcher::PreparedRule& prepared, const BankEntry& entry,
               const Size& size, LowerTexts& lower) {
  using Side = Matcher::PreparedRule::Side;
  switch (prepared.side) {
    case Side::Any: break;
    case Side::Credit: if (entry.credit_debit != CreditDebit::Credit) return false; break;
    case Side::Debit: if (entry.credit_debit != CreditDebit::Debit) return false; break;
    case Side::Never: return false;
  }
  if (rule.amount_min && !at_least(size, *rule.amount_min, prepared.min_cents)) return false;
  if (rule.amount_max && !at_most(size, *rule.amount_max, prepared.max_cents)) return false;
  if (prepared.iban && !fits(prepared.iban, lower.iban())) return false;
  if (prepared.name && !fits(prepared.name, lower.name())) return false;
  if (prepared.description && !fits(prepared.description, lower.description())) return false;
  return true;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void raise_to(float& confidence, float value) { confidence = std::max(confidence, value); }

}  // namespace

std::uint64_t byte_set(std::string_view text) {
  std::uint64_t bytes = 0;
  for (char ch : text) bytes |= std::uint64_t{1} << (static_cast<unsigned char>(ch) & 63);
  return bytes;
}

WildcardPattern::WildcardPattern(std::string_view pattern) {
  if (pattern.empty()) {
    any_ = true;
    return;
  }
  std::string lower = lower_case_unicode(pattern);
  for (char ch : lower) {
    if (ch != '%') bytes_ |= std::uint64_t{1} << (static_cast<unsigned char>(ch) & 63);
  }
  if (lower.find('%') == std::string::npos) {
    exact_ = true;
    text_ = std::move(lower);
    return;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = lower;
  for (std::size_t at = rest.find('%'); at != std::string_view::npos; at = rest.find('%')) {
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  pieces.push_back(rest);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    if (i == 0) {
      head_ = std::string(pieces[i]);
    } else if (i + 1 == pieces.size()) {
      tail_ = std::string(pieces[i]);
    } else {
      middle_.emplace_back(pieces[i]);
    }
  }
}

bool WildcardPattern::matches(std::string_view value, std::uint64_t value_bytes) const {
  if (any_) return true;
  if ((value_bytes & bytes_) != bytes_) return false;
  if (exact_) return value == text_;
  std::size_t p = 0;
  if (head_) {
    if (!starts_with(value, *head_)) return false;
    p = head_->size();
  }
  for (const std::string& piece : middle_) {
    std::size_t found = value.find(piece, p);
    if (found == std::string_view::npos) return false;
    p = found + piece.size();
  }
  if (tail_) {
    std::string_view remainder = value.substr(p);
    return remainder.size() >= tail_->size() && remainder.substr(remainder.size() - tail_->size()) == *tail_;
  }
  return true;
}

bool wildcard_match(std::string_view pattern, std::string_view value) {
  return WildcardPattern(pattern).matches(lower_case_unicode(value));
}

Matcher::Matcher(MatchInputs inputs) : inputs_(std::move(inputs)) {
  rules_.reserve(inputs_.rules.size());
  for (const BankMatchRule& rule : inputs_.rules) {
    PreparedRule prepared;
    prepared.side = side_of(rule.direction);
    if (rule.amount_min) prepared.min_cents = cents_of(*rule.amount_min);
    if (rule.amount_max) prepared.max_cents = cents_of(*rule.amount_max);
    if (rule.counterparty_iban_pattern) prepared.iban.emplace(*rule.counterparty_iban_pattern);
    if (rule.counterparty_name_pattern) prepared.name.emplace(*rule.counterparty_name_pattern);
    if (rule.description_pattern) prepared.description.emplace(*rule.description_pattern);
    auto bytes = [](const std::optional<WildcardPattern>& pattern) {
      return pattern ? pattern->required_bytes() : std::uint64_t{0};
    };
    rule_filters_.push_back(
        {prepared.side, bytes(prepared.iban), bytes(prepared.name), bytes(prepared.description)});
    rules_.push_back(std::move(prepared));
  }
  lower_relation_names_.reserve(inputs_.relations.size());
  for (std::size_t i = 0; i < inputs_.relations.size(); ++i) {
    const RelationMatcher& relation = inputs_.relations[i];
    lower_relation_names_.push_back(lower_case_unicode(relation.name));
    for (const std::string& number : relation.account_numbers) {
      ByIban& slot = by_iban_[number];
      if (!slot.relation) slot.relation = i;
    }
  }
  lower_template_names_.reserve(inputs_.templates.size());
  for (std::size_t i = 0; i < inputs_.templates.size(); ++i) {
    const TemplateMatcher& t = inputs_.templates[i];
    if (t.match_iban) {
      by_iban_[*t.match_iban].templates.push_back(i);
    } else {
      templates_without_iban_.push_back(i);
      if (!t.match_name_contains) templates_without_iban_need_a_name_ = false;
    }
    lower_template_names_.push_back(t.match_name_contains ? std::optional(lower_case_unicode(*t.match_name_contains))
                                                          : std::nullopt);
  }
  for (std::size_t i = 0; i < inputs_.open_items.size(); ++i) {
    const OpenItem& item = inputs_.open_items[i];
    std::string lower_ref = lower_case_unicode(item.invoice_ref);
    const std::uint64_t ref_bytes = byte_set(lower_ref);
    open_items_by_relation_[item.relation_id].push_back({i, std::move(lower_ref), ref_bytes, cents_of(item.amount)});
  }
  open_items_of_relation_.reserve(inputs_.relations.size());
  for (const RelationMatcher& relation : inputs_.relations) {
    auto found = open_items_by_relation_.find(relation.id);
    open_items_of_relation_.push_back(found == open_items_by_relation_.end() ? nullptr : &found->second);
  }
}

// One call's matching: the per-call lookups and buffers, and the two steps for one entry.
class MatchRun {
 public:
  MatchRun(const Matcher& matcher, TextStore& kept) : m_(matcher), in_(matcher.inputs_), kept_(kept) {}

  void line(BankEntry& entry) {
    lower_.reset(entry);
    relation_ = std::nullopt;
    iban_ = nullptr;
    if (entry.counterparty_iban) {
      auto found = m_.by_iban_.find(*entry.counterparty_iban);
      if (found != m_.by_iban_.end()) iban_ = &found->second;
    }
    rules(entry);
    relation_by_account(entry);
    relation_by_name(entry);
    templates(entry);
    if (!entry.matched_account_id) {
      entry.matched_account_id = keep_once(entry.credit_debit == CreditDebit::Debit ? in_.debit_account : in_.credit_account);
      raise_to(entry.match_confidence, kFallbackConfidence);
    }
  }

  // REQUIRES: line(entry) ran last, or reset(entry).
  void open_items(BankEntry& entry) {
    if (!entry.matched_relation_id) return;
    const std::vector<Matcher::PreparedOpenItem>* found = nullptr;
    if (relation_) {
      found = m_.open_items_of_relation_[*relation_];  // the relation the line step found
    } else {
      auto by_id = m_.open_items_by_relation_.find(*entry.matched_relation_id);
      if (by_id != m_.open_items_by_relation_.end()) found = &by_id->second;
    }
    if (!found) return;
    const std::vector<Matcher::PreparedOpenItem>& candidates = *found;
    const std::vector<OpenItem>& items = in_.open_items;

    const LowerTexts::Text& description = lower_.description();
    const OpenItem* by_reference = nullptr;
    int references = 0;
    for (const Matcher::PreparedOpenItem& candidate : candidates) {
      if (candidate.lower_ref.empty() || (candidate.ref_bytes & description.bytes) != candidate.ref_bytes ||
          !contains(description.lower, candidate.lower_ref)) {
        continue;
      }
      by_reference = &items[candidate.index];
      ++references;
    }
    if (references == 1) {
      entry.matched_invoice_ref = keep_once(by_reference->invoice_ref);
      entry.match_open_item_reason = keep_once(by_reference->invoice_ref, reference_reasons_, [&] {
        return keep_joined({"Factuur ", by_reference->invoice_ref, " in omschrijving"});
      });
      raise_to(entry.match_confidence, kOpenItemByReferenceConfidence);
      return;
    }

    static const Decimal kCent = Decimal::from_parts(1, 2);
    const Decimal size = entry.amount.abs();
    const std::optional<__int128> size_cents = cents_of(size);
    const OpenItem* by_amount = nullptr;
    int amounts = 0;
    for (const Matcher::PreparedOpenItem& candidate : candidates) {
      // Both in whole cents: less than a cent apart means equal.
      if (size_cents && candidate.cents) {
        if (*size_cents != *candidate.cents) continue;
      } else {
        auto difference = items[candidate.index].amount.checked_sub(size);
        if (!difference || difference->abs() >= kCent) continue;
      }
      by_amount = &items[candidate.index];
      ++amounts;
    }
    if (amounts == 1) {
      entry.matched_invoice_ref = keep_once(by_amount->invoice_ref);
      entry.match_open_item_reason = keep_once(by_amount->invoice_ref, amount_reasons_, [&] {
        return keep_joined({"Exacte bedrag-match op factuur ", by_amount->invoice_ref});
      });
      raise_to(entry.match_confidence, kOpenItemByAmountConfidence);
    } else if (amounts > 1) {
      entry.match_open_item_reason =
          keep_joined({"Meerdere openstaande posten met bedrag ", size.to_string(), " \u2014 handmatig kiezen"});
    }
  }

  void reset(const BankEntry& entry) {
    lower_.reset(entry);
    relation_ = std::nullopt;
  }

 private:
  void rules(BankEntry& entry) {
    if (in_.rules.empty()) return;
    Size size{entry.amount.abs(), std::nullopt};
    size.cents = cents_of(size.value);
    using Side = Matcher::PreparedRule::Side;
    const Side side = entry.credit_debit == CreditDebit::Credit ? Side::Credit : Side::Debit;
    const std::uint64_t iban = lower_.iban().bytes;
    const std::uint64_t name = lower_.name().bytes;
    const std::uint64_t description = lower_.description().bytes;
    for (std::size_t i = 0; i < in_.rules.size(); ++i) {
      const Matcher::RuleFilter& f = m_.rule_filters_[i];
      if (f.side != Side::Any && f.side != side) continue;
      if ((f.iban_bytes & iban) != f.iban_bytes || (f.name_bytes & name) != f.name_bytes ||
          (f.description_bytes & description) != f.description_bytes) {
        continue;
      }
      const BankMatchRule& rule = in_.rules[i];
      if (!rule_fits(rule, m_.rules_[i], entry, size, lower_)) continue;
      entry.matched_account_id = keep_once(rule.target_account_id);
      if (rule.target_relation_id) entry.matched_relation_id = keep_once(*rule.target_relation_id);
      entry.match_confidence = rule.confidence;
      return;
    }
  }

  void relation_by_account(BankEntry& entry) {
    if (!iban_ || !iban_->relation) return;
    relation_ = *iban_->relation;
    entry.matched_relation_id = keep_once(in_.relations[*relation_].id);
    raise_to(entry.match_confidence, kRelationByAccountConfidence);
  }

  // The relation found by a lower-cased counterparty name depends on the name alone: cached.
  void relation_by_name(BankEntry& entry) {
    if (entry.matched_relation_id || !entry.counterparty_name) return;
    const std::string& name = lower_.name().lower;
    auto cached = by_name_.find(name);
    if (cached == by_name_.end()) {
      std::optional<std::size_t> hit;
      for (std::size_t i = 0; i < m_.lower_relation_names_.size(); ++i) {
        const std::string& relation_name = m_.lower_relation_names_[i];
        if (contains(relation_name, name) || contains(name, relation_name)) {
          hit = i;
          break;
        }
      }
      cached = by_name_.emplace(name, hit).first;
    }
    if (!cached->second) return;
    relation_ = *cached->second;
    entry.matched_relation_id = keep_once(in_.relations[*relation_].id);
    entry.match_confidence = kRelationByNameConfidence;
  }

  // The first template in loaded order among those keyed on this IBAN and those without one.
  void templates(BankEntry& entry) {
    static const std::vector<std::size_t> kNone;
    const std::vector<std::size_t>* keyed = iban_ ? &iban_->templates : &kNone;
    // Without a counterparty name no template with a name condition fits.
    const std::vector<std::size_t>& unkeyed =
        entry.counterparty_name || !m_.templates_without_iban_need_a_name_ ? m_.templates_without_iban_ : kNone;
    auto a = keyed->begin();
    auto b = unkeyed.begin();
    while (a != keyed->end() || b != unkeyed.end()) {
      std::size_t index = (b == unkeyed.end() || (a != keyed->end() && *a < *b)) ? *a++ : *b++;
      const std::optional<std::string>& part = m_.lower_template_names_[index];
      if (part && (!entry.counterparty_name || !contains(lower_.name().lower, *part))) continue;
      const TemplateMatcher& t = in_.templates[index];
      entry.matched_account_id = keep_once(t.account_id);
      if (t.relation_id && !entry.matched_relation_id) entry.matched_relation_id = keep_once(*t.relation_id);
      raise_to(entry.match_confidence, kTemplateConfidence);
      return;
    }
  }

  // The texts an entry takes from the inputs are kept once per call and shared by every entry
  // that names them: most entries name the same few accounts, relations and invoices, and a copy
  // each would cost more than the matching itself. Keyed by the input text's address.
  using KeptTexts = std::unordered_map<const std::string*, std::string_view>;

  std::string_view keep_once(const std::string& text) {
    return keep_once(text, kept_inputs_, [&] { return kept_.keep(text); });
  }

  template <class Make>
  std::string_view keep_once(const std::string& key, KeptTexts& texts, Make make) {
    auto [at, added] = texts.try_emplace(&key);
    if (added) at->second = make();
    return at->second;
  }

  // The pieces kept as one text, joined in a buffer the run reuses: no allocation per entry.
  std::string_view keep_joined(std::initializer_list<std::string_view> pieces) {
    joined_.clear();
    for (std::string_view piece : pieces) joined_ += piece;
    return kept_.keep(joined_);
  }

  const Matcher& m_;
  const MatchInputs& in_;
  TextStore& kept_;
  std::string joined_;
  KeptTexts kept_inputs_;
  KeptTexts reference_reasons_;  // per invoice reference of an open item
  KeptTexts amount_reasons_;
  LowerTexts lower_;
  // Of the entry being matched: its IBAN's lookups, and the index of the relation that the
  // IBAN or name step set (the entry's final relation: later steps never replace it).
  const Matcher::ByIban* iban_ = nullptr;
  std::optional<std::size_t> relation_;
  std::unordered_map<std::string, std::optional<std::size_t>> by_name_;
};

void match_bank_line(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept) {
  MatchRun run(matcher, kept);
  for (BankEntry& entry : entries) run.line(entry);
}

void match_open_items(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept) {
  MatchRun run(matcher, kept);
  for (BankEntry& entry : entries) {
    run.reset(entry);
    run.open_items(entry);
  }
}

void match_entries(std::vector<BankEntry>& entries, const Matcher& matcher, TextStore& kept) {
  MatchRun run(matcher, kept);
  for (BankEntry& entry : entries) {
    run.line(entry);
    run.open_items(entry);
  }
}

}  // namespace mendavor::bank
