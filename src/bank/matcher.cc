// The line matching and the open-item matching over prepared inputs.
#include "bank/matcher.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/text_case.h"

namespace mendavor::bank {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The lower-cased texts of one entry, each made on first use.
class LowerTexts {
 public:
  explicit LowerTexts(const BankEntry& entry) : entry_(entry) {}
  const std::string& description() { return get(description_, entry_.description); }
  const std::string& name() { return get(name_, entry_.counterparty_name ? *entry_.counterparty_name : kEmpty); }
  const std::string& iban() { return get(iban_, entry_.counterparty_iban ? *entry_.counterparty_iban : kEmpty); }

 private:
  static inline const std::string kEmpty;
  static const std::string& get(std::optional<std::string>& slot, const std::string& text) {
    if (!slot) slot = lower_case_unicode(text);
    return *slot;
  }
  const BankEntry& entry_;
  std::optional<std::string> description_;
  std::optional<std::string> name_;
  std::optional<std::string> iban_;
};

bool direction_fits(std::string_view direction, CreditDebit side) {
  if (direction == "any") return true;
  if (direction == "credit") return side == CreditDebit::Credit;
  if (direction == "debit") return side == CreditDebit::Debit;
  return false;
}

bool rule_fits(const BankMatchRule& rule, const Matcher::PreparedRule& prepared, const BankEntry& entry,
               const Decimal& size, LowerTexts& lower) {
  if (!direction_fits(rule.direction, entry.credit_debit)) return false;
  if (rule.amount_min && size < *rule.amount_min) return false;
  if (rule.amount_max && size > *rule.amount_max) return false;
  if (prepared.iban && !prepared.iban->matches(lower.iban())) return false;
  if (prepared.name && !prepared.name->matches(lower.name())) return false;
  if (prepared.description && !prepared.description->matches(lower.description())) return false;
  return true;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void raise_to(float& confidence, float value) { confidence = std::max(confidence, value); }

}  // namespace

WildcardPattern::WildcardPattern(std::string_view pattern) {
  if (pattern.empty()) {
    any_ = true;
    return;
  }
  std::string lower = lower_case_unicode(pattern);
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

bool WildcardPattern::matches(std::string_view value) const {
  if (any_) return true;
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
    if (rule.counterparty_iban_pattern) prepared.iban.emplace(*rule.counterparty_iban_pattern);
    if (rule.counterparty_name_pattern) prepared.name.emplace(*rule.counterparty_name_pattern);
    if (rule.description_pattern) prepared.description.emplace(*rule.description_pattern);
    rules_.push_back(std::move(prepared));
  }
  lower_relation_names_.reserve(inputs_.relations.size());
  for (std::size_t i = 0; i < inputs_.relations.size(); ++i) {
    const RelationMatcher& relation = inputs_.relations[i];
    lower_relation_names_.push_back(lower_case_unicode(relation.name));
    for (const std::string& number : relation.account_numbers) relation_by_account_.emplace(number, i);
  }
  lower_template_names_.reserve(inputs_.templates.size());
  for (std::size_t i = 0; i < inputs_.templates.size(); ++i) {
    const TemplateMatcher& t = inputs_.templates[i];
    if (t.match_iban) {
      templates_by_iban_[*t.match_iban].push_back(i);
    } else {
      templates_without_iban_.push_back(i);
    }
    lower_template_names_.push_back(t.match_name_contains ? std::optional(lower_case_unicode(*t.match_name_contains))
                                                          : std::nullopt);
  }
  for (std::size_t i = 0; i < inputs_.open_items.size(); ++i) {
    const OpenItem& item = inputs_.open_items[i];
    open_items_by_relation_[item.relation_id].push_back({i, lower_case_unicode(item.invoice_ref)});
  }
}

void match_bank_line(std::vector<BankEntry>& entries, const Matcher& matcher) {
  const MatchInputs& in = matcher.inputs_;
  static const std::vector<std::size_t> kNone;
  // The relation found by a lower-cased counterparty name depends on the name alone.
  std::unordered_map<std::string, std::optional<std::size_t>> by_name;
  for (BankEntry& entry : entries) {
    LowerTexts lower(entry);
    const Decimal size = entry.amount.abs();

    for (std::size_t i = 0; i < in.rules.size(); ++i) {
      const BankMatchRule& rule = in.rules[i];
      if (!rule_fits(rule, matcher.rules_[i], entry, size, lower)) continue;
      entry.matched_account_id = rule.target_account_id;
      if (rule.target_relation_id) entry.matched_relation_id = rule.target_relation_id;
      entry.match_confidence = rule.confidence;
      break;
    }

    if (entry.counterparty_iban) {
      auto found = matcher.relation_by_account_.find(*entry.counterparty_iban);
      if (found != matcher.relation_by_account_.end()) {
        entry.matched_relation_id = in.relations[found->second].id;
        raise_to(entry.match_confidence, kRelationByAccountConfidence);
      }
    }

    if (!entry.matched_relation_id && entry.counterparty_name) {
      const std::string& name = lower.name();
      auto cached = by_name.find(name);
      if (cached == by_name.end()) {
        std::optional<std::size_t> hit;
        for (std::size_t i = 0; i < matcher.lower_relation_names_.size(); ++i) {
          const std::string& relation_name = matcher.lower_relation_names_[i];
          if (contains(relation_name, name) || contains(name, relation_name)) {
            hit = i;
            break;
          }
        }
        cached = by_name.emplace(name, hit).first;
      }
      if (cached->second) {
        entry.matched_relation_id = in.relations[*cached->second].id;
        entry.match_confidence = kRelationByNameConfidence;
      }
    }

    // The first template in loaded order among those keyed on this IBAN and those without one.
    const std::vector<std::size_t>* keyed = &kNone;
    if (entry.counterparty_iban) {
      auto found = matcher.templates_by_iban_.find(*entry.counterparty_iban);
      if (found != matcher.templates_by_iban_.end()) keyed = &found->second;
    }
    const std::vector<std::size_t>& unkeyed = matcher.templates_without_iban_;
    auto a = keyed->begin();
    auto b = unkeyed.begin();
    while (a != keyed->end() || b != unkeyed.end()) {
      std::size_t index = (b == unkeyed.end() || (a != keyed->end() && *a < *b)) ? *a++ : *b++;
      const std::optional<std::string>& part = matcher.lower_template_names_[index];
      if (part && (!entry.counterparty_name || !contains(lower.name(), *part))) continue;
      const TemplateMatcher& t = in.templates[index];
      entry.matched_account_id = t.account_id;
      if (t.relation_id && !entry.matched_relation_id) entry.matched_relation_id = t.relation_id;
      raise_to(entry.match_confidence, kTemplateConfidence);
      break;
    }

    if (!entry.matched_account_id) {
      entry.matched_account_id = entry.credit_debit == CreditDebit::Debit ? in.debit_account : in.credit_account;
      raise_to(entry.match_confidence, kFallbackConfidence);
    }
  }
}

void match_open_items(std::vector<BankEntry>& entries, const Matcher& matcher) {
  static const Decimal kCent = Decimal::from_parts(1, 2);
  const std::vector<OpenItem>& items = matcher.inputs_.open_items;
  for (BankEntry& entry : entries) {
    if (!entry.matched_relation_id) continue;
    auto found = matcher.open_items_by_relation_.find(*entry.matched_relation_id);
    if (found == matcher.open_items_by_relation_.end()) continue;
    const std::vector<Matcher::PreparedOpenItem>& candidates = found->second;

    const std::string description = lower_case_unicode(entry.description);
    const OpenItem* by_reference = nullptr;
    int references = 0;
    for (const Matcher::PreparedOpenItem& candidate : candidates) {
      if (candidate.lower_ref.empty() || !contains(description, candidate.lower_ref)) continue;
      by_reference = &items[candidate.index];
      ++references;
    }
    if (references == 1) {
      entry.matched_invoice_ref = by_reference->invoice_ref;
      entry.match_open_item_reason = fmt::format("Factuur {} in omschrijving", by_reference->invoice_ref);
      raise_to(entry.match_confidence, kOpenItemByReferenceConfidence);
      continue;
    }

    const Decimal size = entry.amount.abs();
    const OpenItem* by_amount = nullptr;
    int amounts = 0;
    for (const Matcher::PreparedOpenItem& candidate : candidates) {
      const OpenItem& item = items[candidate.index];
      auto difference = item.amount.checked_sub(size);
      if (!difference || difference->abs() >= kCent) continue;
      by_amount = &item;
      ++amounts;
    }
    if (amounts == 1) {
      entry.matched_invoice_ref = by_amount->invoice_ref;
      entry.match_open_item_reason = fmt::format("Exacte bedrag-match op factuur {}", by_amount->invoice_ref);
      raise_to(entry.match_confidence, kOpenItemByAmountConfidence);
    } else if (amounts > 1) {
      entry.match_open_item_reason =
          fmt::format("Meerdere openstaande posten met bedrag {} \u2014 handmatig kiezen", size.to_string());
    }
  }
}

}  // namespace mendavor::bank
