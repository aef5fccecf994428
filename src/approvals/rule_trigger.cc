// Reading stored rule triggers and matching them against bookings.
#include "approvals/rule_trigger.h"

#include <array>
#include <vector>

#include "json/json.h"
#include "json/record.h"
#include "json/writer.h"

namespace mendavor::approvals {
namespace {

// Turns the stored JSON text of a trigger into a RuleTrigger and back, and tests triggers against
// bookings. Reading looks the tag up in one table, collects the field texts in that table's order
// and builds the trigger from them by position. Naming and writing go from the variant's index
// into the same table, so the table and the alternatives of RuleTrigger must keep one order.
// Matching uses no JSON and works on the built trigger alone.
struct Variant {
  std::string_view tag;
  std::array<std::string_view, 3> fields;  // in declared order; empty names unused
  std::size_t field_count;
};

// The row number is also the alternative's index in RuleTrigger: trigger_type looks up by it and
// read_stored_trigger switches on it, so a moved row must be moved in all three places.
constexpr std::array<Variant, 4> kVariants = {{
    {"journal", {"journal_id"}, 1},
    {"amount_over", {"amount", "side"}, 2},
    {"journal_and_amount", {"journal_id", "amount", "side"}, 3},
    {"entity_change", {"entity_type", "operation"}, 2},
}};

// The result points into kVariants, which lets the caller get the row number by subtraction.
const Variant* variant_of(const json::Value* tag) {
  if (tag == nullptr || !tag->is_string()) return nullptr;
  for (const Variant& v : kVariants) {
    if (v.tag == tag->as_string()) return &v;
  }
  return nullptr;
}

// The fields' texts in declared order, from the object or the array form.
std::optional<std::vector<std::string>> field_texts(const json::Value& value, const Variant*& variant) {
  std::vector<const json::Value*> values;
  if (value.is_object()) {
    variant = variant_of(value.find("type"));
    if (variant == nullptr) return std::nullopt;
    // A null for a missing member is pushed like the others and refused in the loop below.
    for (std::size_t i = 0; i < variant->field_count; ++i) values.push_back(value.find(variant->fields[i]));
  } else if (value.is_array()) {
    const auto& items = value.as_array();
    if (items.empty()) return std::nullopt;
    variant = variant_of(&items[0]);
    // The tag takes one place itself: ["amount_over","5000.00","debit"] has 3 items for 2 fields.
    if (variant == nullptr || items.size() != variant->field_count + 1) return std::nullopt;
    for (std::size_t i = 1; i < items.size(); ++i) values.push_back(&items[i]);
  } else {
    return std::nullopt;
  }
  std::vector<std::string> texts;
  for (const json::Value* v : values) {
    if (v == nullptr || !v->is_string()) return std::nullopt;
    texts.push_back(v->as_string());
  }
  return texts;
}

// The largest amount on the side, or zero without a line there.
Decimal largest_amount(const Transaction& booking, std::string_view side) {
  const DebitCredit wanted = side == "debit" ? DebitCredit::Debit : DebitCredit::Credit;
  std::optional<Decimal> largest;
  for (const auto& line : booking.lines) {
    if (line.debit_credit != wanted) continue;
    // The first line on the side counts whatever its sign, so lines of -5 and -3 give -3 and not
    // zero.
    if (!largest || line.amount > *largest) largest = line.amount;
  }
  return largest.value_or(Decimal());
}

}  // namespace

std::optional<RuleTrigger> read_stored_trigger(std::string_view text) {
  auto value = json::parse(text, {.reject_duplicate_keys = true});
  if (!value) return std::nullopt;
  const Variant* variant = nullptr;
  auto texts = field_texts(*value, variant);
  if (!texts) return std::nullopt;
  auto amount = [&](std::size_t i) { return json::parse_stored_decimal_text((*texts)[i]); };
  const auto& t = *texts;
  // field_texts has set the variant whenever it returned texts, so the pointer is valid here. For
  // "journal_and_amount" the difference is 2, and its texts are t[0] journal, t[1] amount, t[2]
  // side.
  switch (variant - kVariants.data()) {
    case 0: return JournalTrigger{t[0]};
    case 1:
      if (auto a = amount(0)) return AmountOverTrigger{*a, t[1]};
      return std::nullopt;
    case 2:
      if (auto a = amount(1)) return JournalAndAmountTrigger{t[0], *a, t[2]};
      return std::nullopt;
    // Takes row 3, and would also take a row added after it that has no case of its own.
    default: return EntityChangeTrigger{t[0], t[1]};
  }
}

std::string_view trigger_type(const RuleTrigger& trigger) {
  return kVariants[trigger.index()].tag;
}

std::string serialize_rule_trigger(const RuleTrigger& trigger) {
  json::Writer w;
  w.begin_object();
  w.key("type");
  w.string(trigger_type(trigger));
  auto member = [&w](std::string_view name, std::string_view text) {
    w.key(name);
    w.string(text);
  };
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        // The names written here must equal those in kVariants, since field_texts finds the
        // members by them.
        if constexpr (std::is_same_v<T, JournalTrigger>) {
          member("journal_id", t.journal_id);
        } else if constexpr (std::is_same_v<T, AmountOverTrigger>) {
          member("amount", t.amount.to_string());
          member("side", t.side);
        } else if constexpr (std::is_same_v<T, JournalAndAmountTrigger>) {
          member("journal_id", t.journal_id);
          member("amount", t.amount.to_string());
          member("side", t.side);
        } else {
          member("entity_type", t.entity_type);
          member("operation", t.operation);
        }
      },
      trigger);
  w.end_object();
  return std::move(w).take();
}

bool trigger_matches(const RuleTrigger& trigger, const Transaction& booking) {
  if (const auto* t = std::get_if<JournalTrigger>(&trigger)) return booking.journal_id == t->journal_id;
  // The limit itself counts: with 5000 a largest line of 5000.00 matches and 4999.99 does not. A
  // limit of zero also matches a booking without a line on that side.
  if (const auto* t = std::get_if<AmountOverTrigger>(&trigger)) return largest_amount(booking, t->side) >= t->amount;
  if (const auto* t = std::get_if<JournalAndAmountTrigger>(&trigger)) {
    return booking.journal_id == t->journal_id && largest_amount(booking, t->side) >= t->amount;
  }
  return false;
}

}  // namespace mendavor::approvals
