// The line matching and the open-item matching over prepared inputs.
#include "bank/matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/cpus.h"
#include "core/text_case.h"

namespace mendavor::bank {
namespace {

// The amount in cents when that is exact (at most two decimals).
std::optional<__int128> cents_of(const Decimal& amount) {
  if (amount.scale() > 2) return std::nullopt;
  __int128 cents = amount.mantissa();
  for (int s = amount.scale(); s < 2; ++s) cents *= 10;
  return cents;
}

// The amount in cents when that is exact and fits 64 bits.
std::optional<std::int64_t> small_cents_of(const Decimal& amount) {
  auto cents = cents_of(amount);
  constexpr auto kLeast = std::numeric_limits<std::int64_t>::min(), kMost = std::numeric_limits<std::int64_t>::max();
  if (!cents || *cents < kLeast || *cents > kMost) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*cents);
}

// The amount in whole cents rounded down, held within 64 bits. Both steps keep order: a <= b gives
// floor_cents(a) <= floor_cents(b), so comparing these never turns down a value within bounds.
std::int64_t floor_cents(const Decimal& amount) {
  __int128 value = amount.mantissa();
  if (amount.scale() <= 2) {
    for (int s = amount.scale(); s < 2; ++s) value *= 10;
  } else {
    __int128 divisor = 1;
    for (int s = 2; s < amount.scale(); ++s) divisor *= 10;
    const __int128 quotient = value / divisor;
    value = quotient - (value % divisor != 0 && value < 0 ? 1 : 0);
  }
  return static_cast<std::int64_t>(
      std::clamp<__int128>(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
}

enum class Side : std::uint8_t { Any, Credit, Debit, Never };

Side side_of(std::string_view direction) {
  if (direction == "any") return Side::Any;
  if (direction == "credit") return Side::Credit;
  if (direction == "debit") return Side::Debit;
  return Side::Never;
}

// The reasons of an open item found by reference and by amount, around its reference.
constexpr std::string_view kByReferenceBefore = "Factuur ";
constexpr std::string_view kByReferenceAfter = " in omschrijving";
constexpr std::string_view kByAmountBefore = "Exacte bedrag-match op factuur ";

void raise_to(float& confidence, float value) {
  confidence = std::max(confidence, value);
}

// A hash of a short text, read eight bytes at a time (IBANs are some 18 bytes).
std::uint64_t hash_text(std::string_view text) {
  std::uint64_t hash = 0x9e3779b97f4a7c15u ^ text.size();
  while (true) {
    std::uint64_t word = 0;
    const std::size_t take = std::min<std::size_t>(text.size(), 8);
    if (take > 0) std::memcpy(&word, text.data(), take);
    hash = (hash ^ word) * 0xff51afd7ed558ccdu;
    hash ^= hash >> 32;
    if (text.size() <= 8) break;
    text.remove_prefix(8);
  }
  hash *= 0xc4ceb9fe1a85ec53u;
  return hash ^ (hash >> 29);
}

}  // namespace

void Matcher::RuleFilters::add(std::uint32_t index, const PreparedRule& prepared, const BankMatchRule& source) {
  const std::size_t position = rule.size();
  if (position % 64 == 0) chunks.emplace_back();
  RuleChunk& chunk = chunks.back();
  const std::uint64_t bit = std::uint64_t{1} << (position % 64);
  chunk.all |= bit;
  const std::optional<WildcardPattern>* patterns[3] = {&prepared.iban, &prepared.name, &prepared.description};
  for (std::size_t text = 0; text < 3; ++text) {
    const std::uint64_t needs = *patterns[text] ? (*patterns[text])->required_bytes() : 0;
    chunk.needed[text] |= needs;
    if (needs != 0) chunk.needing_any[text] |= bit;
    any_text[text] = any_text[text] || needs != 0;
    for (std::uint64_t rest = needs; rest != 0; rest &= rest - 1) chunk.needing[text][std::countr_zero(rest)] |= bit;
  }
  if (source.amount_min || source.amount_max) chunk.bounded.push_back(static_cast<std::uint8_t>(position % 64));
  min_cents.push_back(source.amount_min ? floor_cents(*source.amount_min) : std::numeric_limits<std::int64_t>::min());
  max_cents.push_back(source.amount_max ? floor_cents(*source.amount_max) : std::numeric_limits<std::int64_t>::max());
  rule.push_back(index);
}

std::uint64_t Matcher::iban_hash(std::string_view iban) {
  return hash_text(iban);
}

const Matcher::ByIban* Matcher::find_iban(std::string_view iban, std::uint64_t hash) const {
  if (iban_slots_.empty()) return nullptr;
  const std::size_t mask = iban_slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const IbanSlot& slot = iban_slots_[at];
    if (slot.value == kNoSlot) return nullptr;
    if (slot.hash == hash && slot.key_in(iban_keys_) == iban) return &by_iban_[slot.value];
  }
}

Matcher::ByIban& Matcher::iban_slot(std::string_view iban) {
  const std::uint64_t hash = hash_text(iban);
  const std::size_t mask = iban_slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    IbanSlot& slot = iban_slots_[at];
    if (slot.value == kNoSlot) {
      slot.hash = hash;
      slot.value = static_cast<std::uint32_t>(by_iban_.size());
      slot.key_length = static_cast<std::uint32_t>(iban.size());
      if (iban.size() <= kInlineKey) {
        std::copy(iban.begin(), iban.end(), slot.key.begin());
      } else {
        slot.key_offset = static_cast<std::uint32_t>(iban_keys_.size());
        iban_keys_ += iban;
      }
      return by_iban_.emplace_back();
    }
    if (slot.hash == hash && slot.key_in(iban_keys_) == iban) return by_iban_[slot.value];
  }
}

Matcher::Matcher(MatchInputs inputs) : inputs_(std::move(inputs)) {
  rules_.reserve(inputs_.rules.size());
  for (std::size_t i = 0; i < inputs_.rules.size(); ++i) {
    const BankMatchRule& rule = inputs_.rules[i];
    PreparedRule& prepared = rules_.emplace_back();
    if (rule.counterparty_iban_pattern) prepared.iban.emplace(*rule.counterparty_iban_pattern);
    if (rule.counterparty_name_pattern) prepared.name.emplace(*rule.counterparty_name_pattern);
    if (rule.description_pattern) prepared.description.emplace(*rule.description_pattern);
    const Side side = side_of(rule.direction);
    const auto index = static_cast<std::uint32_t>(i);
    if (side == Side::Any || side == Side::Credit) credit_rules_.add(index, prepared, rule);
    if (side == Side::Any || side == Side::Debit) debit_rules_.add(index, prepared, rule);
  }

  std::size_t keys = 0;
  for (const RelationMatcher& relation : inputs_.relations) keys += relation.account_numbers.size();
  for (const TemplateMatcher& t : inputs_.templates) keys += t.match_iban.has_value();
  if (keys > 0) iban_slots_.resize(std::bit_ceil(std::max<std::size_t>(16, 2 * keys)));
  lower_relation_names_.reserve(inputs_.relations.size());
  for (std::size_t i = 0; i < inputs_.relations.size(); ++i) {
    const RelationMatcher& relation = inputs_.relations[i];
    lower_relation_names_.push_back(lower_case_unicode(relation.name));
    for (const std::string& number : relation.account_numbers) {
      ByIban& slot = iban_slot(number);
      if (!slot.relation) slot.relation = i;
    }
  }
  lower_template_names_.reserve(inputs_.templates.size());
  for (std::size_t i = 0; i < inputs_.templates.size(); ++i) {
    const TemplateMatcher& t = inputs_.templates[i];
    if (t.match_iban) {
      iban_slot(*t.match_iban).templates.push_back(i);
    } else {
      templates_without_iban_.push_back(i);
      if (!t.match_name_contains) templates_without_iban_need_a_name_ = false;
    }
    lower_template_names_.push_back(t.match_name_contains ? std::optional(lower_case_unicode(*t.match_name_contains))
                                                          : std::nullopt);
  }

  // The open items of each relation id side by side, in loaded order within the relation.
  StringMap<std::vector<std::uint32_t>> items_per_id;
  for (std::size_t i = 0; i < inputs_.open_items.size(); ++i) {
    items_per_id[inputs_.open_items[i].relation_id].push_back(static_cast<std::uint32_t>(i));
  }
  item_keys_.reserve(inputs_.open_items.size());
  std::string lower;
  for (const auto& [id, indexes] : items_per_id) {
    ItemRange range{static_cast<std::uint32_t>(item_keys_.size()), 0};
    for (std::uint32_t index : indexes) {
      const OpenItem& item = inputs_.open_items[index];
      lower_into(item.invoice_ref, lower);
      const std::optional<std::int64_t> cents = small_cents_of(item.amount);
      item_keys_.push_back(ItemKey{cents.value_or(0), byte_set(lower), static_cast<std::uint32_t>(item_refs_.size()),
                                   static_cast<std::uint32_t>(lower.size()), index, cents.has_value()});
      item_refs_ += lower;
    }
    range.end = static_cast<std::uint32_t>(item_keys_.size());
    items_by_relation_id_.emplace(id, range);
  }
  items_of_relation_.reserve(inputs_.relations.size());
  for (const RelationMatcher& relation : inputs_.relations) {
    auto found = items_by_relation_id_.find(relation.id);
    items_of_relation_.push_back(found == items_by_relation_id_.end() ? ItemRange{} : found->second);
  }
}

// One run of the matching: the per-run buffers and the texts kept so far, and the two steps for
// one entry.
class MatchRun {
 public:
  MatchRun(const Matcher& matcher, TextStore& kept)
      : m_(matcher),
        in_(matcher.inputs_),
        kept_(kept),
        rule_accounts_(in_.rules.size()),
        rule_relations_(in_.rules.size()),
        relation_ids_(in_.relations.size()),
        template_accounts_(in_.templates.size()),
        template_relations_(in_.templates.size()),
        item_reasons_(matcher.item_keys_.size()) {}

  // Both steps for every entry. The IBAN of an entry a few places ahead is looked up early, and
  // the open items of its relation (the relation by IBAN is final) fetched while the entries
  // before it are matched: they lie anywhere in memory.
  void both_steps(std::span<BankEntry> entries) {
    // Two stages ahead: the IBAN's table slot is fetched 16 entries ahead, the lookup made and the
    // relation's open items fetched 8 entries ahead.
    constexpr std::size_t kFetch = 16, kLookUp = 8;
    std::array<std::uint64_t, kFetch> hashes{};
    std::array<const Matcher::ByIban*, kLookUp> found{};
    const std::size_t count = entries.size();
    auto fetch = [&](std::size_t i) {
      if (!entries[i].counterparty_iban) return;
      hashes[i % kFetch] = Matcher::iban_hash(*entries[i].counterparty_iban);
      m_.prefetch_iban(hashes[i % kFetch]);
    };
    auto look_up_at = [&](std::size_t i) { found[i % kLookUp] = look_up(entries[i], hashes[i % kFetch]); };
    for (std::size_t i = 0; i < std::min(count, kFetch); ++i) fetch(i);
    for (std::size_t i = 0; i < std::min(count, kLookUp); ++i) look_up_at(i);
    for (std::size_t i = 0; i < count; ++i) {
      const Matcher::ByIban* iban = found[i % kLookUp];
      if (i + kLookUp < count) look_up_at(i + kLookUp);  // before its hash's place is taken below
      if (i + kFetch < count) fetch(i + kFetch);
      line(entries[i], iban);
      open_items(entries[i]);
    }
  }

  void line(BankEntry& entry) {
    line(entry, entry.counterparty_iban ? look_up(entry, Matcher::iban_hash(*entry.counterparty_iban)) : nullptr);
  }

  // REQUIRES: `iban` is what look_up gives for the entry.
  void line(BankEntry& entry, const Matcher::ByIban* iban) {
    reset(entry);
    iban_ = iban;
    rules(entry);
    relation_by_account(entry);
    relation_by_name(entry);
    templates(entry);
    if (!entry.matched_account_id) {
      entry.matched_account_id = entry.credit_debit == CreditDebit::Debit ? keep_once(debit_, in_.debit_account)
                                                                          : keep_once(credit_, in_.credit_account);
      raise_to(entry.match_confidence, kFallbackConfidence);
    }
  }

  // REQUIRES: line(entry) ran last, or reset(entry).
  void open_items(BankEntry& entry) {
    if (!entry.matched_relation_id) return;
    Matcher::ItemRange range;
    if (relation_) {
      range = m_.items_of_relation_[*relation_];  // the relation the line step found
    } else {
      auto by_id = m_.items_by_relation_id_.find(*entry.matched_relation_id);
      if (by_id == m_.items_by_relation_id_.end()) return;
      range = by_id->second;
    }
    if (range.begin == range.end) return;
    const Matcher::ItemKey* keys = m_.item_keys_.data();
    const std::string_view refs = m_.item_refs_;

    // Two references found decide as much as more would: the amount decides.
    const std::uint64_t description_bytes = description_.bytes();
    const Matcher::ItemKey* by_reference = nullptr;
    int references = 0;
    for (std::uint32_t k = range.begin; k < range.end && references < 2; ++k) {
      const Matcher::ItemKey& key = keys[k];
      if (key.ref_length == 0 || (key.ref_bytes & ~description_bytes) != 0 ||
          !description_.lower().contains(refs.substr(key.ref_offset, key.ref_length))) {
        continue;
      }
      by_reference = &key;
      ++references;
    }
    if (references == 1) {
      const std::uint32_t k = static_cast<std::uint32_t>(by_reference - keys);
      const std::string_view reason = keep_made(item_reasons_[k].by_reference, [&] {
        return keep_joined({kByReferenceBefore, in_.open_items[by_reference->index].invoice_ref, kByReferenceAfter});
      });
      entry.match_open_item_reason = reason;
      const std::size_t ref_size = reason.size() - kByReferenceBefore.size() - kByReferenceAfter.size();
      entry.matched_invoice_ref = reason.substr(kByReferenceBefore.size(), ref_size);
      raise_to(entry.match_confidence, kOpenItemByReferenceConfidence);
      return;
    }

    // Both in whole cents: less than a cent apart means equal. Two found decide as much as more.
    static const Decimal kCent = Decimal::from_parts(1, 2);
    size();
    const Matcher::ItemKey* by_amount = nullptr;
    int amounts = 0;
    for (std::uint32_t k = range.begin; k < range.end && amounts < 2; ++k) {
      const Matcher::ItemKey& key = keys[k];
      if (size_cents_ && key.exact_cents) {
        if (*size_cents_ != key.cents) continue;
      } else {
        auto difference = in_.open_items[key.index].amount.checked_sub(size_);
        if (!difference || difference->abs() >= kCent) continue;
      }
      by_amount = &key;
      ++amounts;
    }
    if (amounts == 1) {
      const std::uint32_t k = static_cast<std::uint32_t>(by_amount - keys);
      const std::string_view reason = keep_made(item_reasons_[k].by_amount, [&] {
        return keep_joined({kByAmountBefore, in_.open_items[by_amount->index].invoice_ref});
      });
      entry.match_open_item_reason = reason;
      entry.matched_invoice_ref = reason.substr(kByAmountBefore.size());
      raise_to(entry.match_confidence, kOpenItemByAmountConfidence);
    } else if (amounts > 1) {
      char digits[Decimal::kMaxTextLength];
      const char* end = size_.to_chars(digits);
      entry.match_open_item_reason = keep_joined({"Meerdere openstaande posten met bedrag ",
                                                  std::string_view(digits, end - digits), " \u2014 handmatig kiezen"});
    }
  }

  void reset(const BankEntry& entry) {
    entry_ = &entry;
    description_.reset(entry.description);
    name_.reset(entry.counterparty_name.value_or(std::string_view()));
    iban_text_.reset(entry.counterparty_iban.value_or(std::string_view()));
    have_size_ = false;
    relation_ = std::nullopt;
    iban_ = nullptr;
  }

 private:
  // REQUIRES: `hash` is the hash of the entry's IBAN, when it has one.
  const Matcher::ByIban* look_up(const BankEntry& entry, std::uint64_t hash) const {
    if (!entry.counterparty_iban) return nullptr;
    const Matcher::ByIban* found = m_.find_iban(*entry.counterparty_iban, hash);
    if (found && found->relation) prefetch_items(m_.items_of_relation_[*found->relation]);
    return found;
  }

  // Asks the processor for a relation's item keys and kept reasons (their first lines).
  void prefetch_items(Matcher::ItemRange range) const {
    constexpr std::uint32_t kMost = 16;  // items; a relation with more is seldom met
    const std::uint32_t end = std::min(range.end, range.begin + kMost);
    if (range.begin >= end) return;
    const auto* keys = reinterpret_cast<const char*>(m_.item_keys_.data());
    for (std::size_t at = range.begin * sizeof(Matcher::ItemKey); at < end * sizeof(Matcher::ItemKey); at += 64) {
      __builtin_prefetch(keys + at);
    }
    const auto* reasons = reinterpret_cast<const char*>(item_reasons_.data());
    for (std::size_t at = range.begin * sizeof(ItemReasons); at < end * sizeof(ItemReasons); at += 64) {
      __builtin_prefetch(reasons + at);
    }
  }

  // The entry's amount without sign, and in cents when that is exact and fits 64 bits.
  void size() {
    if (have_size_) return;
    size_ = entry_->amount.abs();
    size_cents_ = small_cents_of(size_);
    have_size_ = true;
  }

  bool rule_fits(std::uint32_t index) {
    const BankMatchRule& rule = in_.rules[index];
    const Matcher::PreparedRule& prepared = m_.rules_[index];
    if (rule.amount_min && size_ < *rule.amount_min) return false;
    if (rule.amount_max && size_ > *rule.amount_max) return false;
    if (prepared.iban && !prepared.iban->matches(iban_text_.lower(), iban_text_.bytes())) return false;
    if (prepared.name && !prepared.name->matches(name_.lower(), name_.bytes())) return false;
    if (prepared.description && !prepared.description->matches(description_.lower(), description_.bytes())) {
      return false;
    }
    return true;
  }

  void rules(BankEntry& entry) {
    const Matcher::RuleFilters& f = entry.credit_debit == CreditDebit::Credit ? m_.credit_rules_ : m_.debit_rules_;
    if (f.rule.empty()) return;
    size();
    const std::int64_t cents = floor_cents(size_);
    const std::uint64_t bytes[3] = {f.any_text[0] ? iban_text_.bytes() : 0, f.any_text[1] ? name_.bytes() : 0,
                                    f.any_text[2] ? description_.bytes() : 0};
    for (std::size_t c = 0; c < f.chunks.size(); ++c) {
      const Matcher::RuleChunk& chunk = f.chunks[c];
      const std::size_t first = c * 64;
      std::uint64_t failing = 0;
      for (std::size_t text = 0; text < 3; ++text) {
        if (bytes[text] == 0) {  // an empty text: every rule that needs a byte of it fails
          failing |= chunk.needing_any[text];
          continue;
        }
        for (std::uint64_t missing = chunk.needed[text] & ~bytes[text]; missing != 0; missing &= missing - 1) {
          failing |= chunk.needing[text][std::countr_zero(missing)];
        }
      }
      for (std::uint8_t j : chunk.bounded) {
        const std::uint64_t outside = static_cast<std::uint64_t>(cents < f.min_cents[first + j]) |
                                      static_cast<std::uint64_t>(cents > f.max_cents[first + j]);
        failing |= outside << j;
      }
      for (std::uint64_t passing = chunk.all & ~failing; passing != 0; passing &= passing - 1) {
        const std::uint32_t index = f.rule[first + std::countr_zero(passing)];
        if (!rule_fits(index)) continue;
        const BankMatchRule& rule = in_.rules[index];
        entry.matched_account_id = keep_once(rule_accounts_[index], rule.target_account_id);
        if (rule.target_relation_id) {
          entry.matched_relation_id = keep_once(rule_relations_[index], *rule.target_relation_id);
        }
        entry.match_confidence = rule.confidence;
        return;
      }
    }
  }

  void relation_by_account(BankEntry& entry) {
    if (!iban_ || !iban_->relation) return;
    relation_ = *iban_->relation;
    entry.matched_relation_id = keep_once(relation_ids_[*relation_], in_.relations[*relation_].id);
    raise_to(entry.match_confidence, kRelationByAccountConfidence);
  }

  // The relation found by a lower-cased counterparty name depends on the name alone: cached.
  void relation_by_name(BankEntry& entry) {
    if (entry.matched_relation_id || !entry.counterparty_name) return;
    const std::string_view name = name_.lower();
    auto cached = by_name_.find(name);
    if (cached == by_name_.end()) {
      std::optional<std::size_t> hit;
      for (std::size_t i = 0; i < m_.lower_relation_names_.size(); ++i) {
        const std::string& relation_name = m_.lower_relation_names_[i];
        if (relation_name.contains(name) || name.contains(relation_name)) {
          hit = i;
          break;
        }
      }
      cached = by_name_.emplace(std::string(name), hit).first;
    }
    if (!cached->second) return;
    relation_ = *cached->second;
    entry.matched_relation_id = keep_once(relation_ids_[*relation_], in_.relations[*relation_].id);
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
      if (part && (!entry.counterparty_name || !name_.lower().contains(*part))) continue;
      const TemplateMatcher& t = in_.templates[index];
      entry.matched_account_id = keep_once(template_accounts_[index], t.account_id);
      if (t.relation_id && !entry.matched_relation_id) {
        entry.matched_relation_id = keep_once(template_relations_[index], *t.relation_id);
      }
      raise_to(entry.match_confidence, kTemplateConfidence);
      return;
    }
  }

  // The texts an entry takes from the inputs are kept once per run and shared by every entry
  // that names them: most entries name the same few accounts, relations and invoices, and a copy
  // each would cost more than the matching itself. One slot per input text, filled on first use.
  std::string_view keep_once(OptionalText& slot, std::string_view text) {
    if (!slot) slot = kept_.keep(text);
    return *slot;
  }

  template <class Make>
  std::string_view keep_made(OptionalText& slot, Make make) {
    if (!slot) slot = make();
    return *slot;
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
  std::vector<OptionalText> rule_accounts_;  // parallel to the rules
  std::vector<OptionalText> rule_relations_;
  std::vector<OptionalText> relation_ids_;       // parallel to the relations
  std::vector<OptionalText> template_accounts_;  // parallel to the templates
  std::vector<OptionalText> template_relations_;
  OptionalText debit_;
  OptionalText credit_;
  struct ItemReasons {
    OptionalText by_reference;  // "Factuur … in omschrijving"
    OptionalText by_amount;     // "Exacte bedrag-match op factuur …"
  };
  std::vector<ItemReasons> item_reasons_;  // parallel to the matcher's item keys
  StringMap<std::optional<std::size_t>> by_name_;

  // Of the entry being matched: its texts, its size, its IBAN's lookups, and the index of the
  // relation that the IBAN or name step set (the entry's final relation: later steps never
  // replace it).
  const BankEntry* entry_ = nullptr;
  EntryText description_;
  EntryText name_;
  EntryText iban_text_;
  bool have_size_ = false;
  Decimal size_;
  std::optional<std::int64_t> size_cents_;
  const Matcher::ByIban* iban_ = nullptr;
  std::optional<std::size_t> relation_;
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
  run.both_steps(entries);
}

namespace {

// From this many entries on, the matching is split over threads: below it, starting them costs
// about as much as they would save.
constexpr std::size_t kSplitFrom = 8192;
constexpr unsigned kMostThreads = 4;

// The entries [begin, end) of all statements, counted over the statements in order, in one run.
void match_part(std::vector<BankStatement>& statements, std::size_t begin, std::size_t end, const Matcher& matcher,
                TextStore& kept) {
  MatchRun run(matcher, kept);
  std::size_t first = 0;  // the first entry of the statement, counted over all statements
  for (BankStatement& statement : statements) {
    if (first >= end) break;
    const std::size_t size = statement.entries.size();
    const std::size_t from = std::max(begin, first);
    const std::size_t to = std::min(end, first + size);
    if (from < to) run.both_steps(std::span<BankEntry>(statement.entries).subspan(from - first, to - from));
    first += size;
  }
}

}  // namespace

// Every entry is matched from the read-only matcher alone, so consecutive parts of the entries
// can be matched apart, each with its own run (its own caches of kept texts) and its own store:
// the results are the same texts, kept at other addresses. The stores of the parts are handed to
// `kept` at the end, so that they live as long as the entries pointing into them.
void match_statements(std::vector<BankStatement>& statements, const Matcher& matcher, TextStore& kept) {
  std::size_t total = 0;
  for (const BankStatement& statement : statements) total += statement.entries.size();
  const unsigned parts =
      total < kSplitFrom ? 1 : std::min<unsigned>(kMostThreads, static_cast<unsigned>(usable_cpus()));
  if (parts <= 1) {
    match_part(statements, 0, total, matcher, kept);
    return;
  }
  auto begin_of = [&](unsigned part) { return total * part / parts; };
  // Part 0 runs on the calling thread into `kept`; the others on threads of their own, each into
  // its own store. A part that gets no thread runs on the calling thread after part 0. The
  // failure of a part (no memory) is held until every thread has been joined.
  std::vector<TextStore> stores(parts);
  std::vector<std::exception_ptr> failures(parts);
  auto run_part = [&](unsigned part, TextStore& store) noexcept {
    try {
      match_part(statements, begin_of(part), begin_of(part + 1), matcher, store);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;  // joined on leaving this block, whatever happens
    std::vector<unsigned> without_thread;
    workers.reserve(parts - 1);
    without_thread.reserve(parts - 1);
    for (unsigned part = 1; part < parts; ++part) {
      try {
        workers.emplace_back([&run_part, &stores, part] { run_part(part, stores[part]); });
      } catch (const std::system_error&) {
        without_thread.push_back(part);
      }
    }
    run_part(0, kept);
    for (unsigned part : without_thread) run_part(part, stores[part]);
  }
  for (unsigned part = 1; part < parts; ++part) kept.adopt(std::move(stores[part]));
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace mendavor::bank
