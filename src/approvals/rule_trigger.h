// The trigger of an approval rule: which bookings (or changes of master data) the rule applies to.
// Stored as a JSON text in `approval_rules.trigger_json`, an object whose member "type" names the
// variant and whose other members are the variant's fields, every value a JSON string:
//   {"type":"journal","journal_id":"MEMO"}
//   {"type":"amount_over","amount":"5000.00","side":"debit"}
//   {"type":"journal_and_amount","journal_id":"INK","amount":"1000","side":"credit"}
//   {"type":"entity_change","entity_type":"ledger_account","operation":"any"}
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/decimal.h"
#include "core/records.h"

namespace mendavor::approvals {

struct JournalTrigger {
  std::string journal_id;
  friend bool operator==(const JournalTrigger&, const JournalTrigger&) = default;
};
// `side` "debit" looks at the debit lines; every other text at the credit lines.
struct AmountOverTrigger {
  Decimal amount;
  std::string side;
  friend bool operator==(const AmountOverTrigger&, const AmountOverTrigger&) = default;
};
struct JournalAndAmountTrigger {
  std::string journal_id;
  Decimal amount;
  std::string side;
  friend bool operator==(const JournalAndAmountTrigger&, const JournalAndAmountTrigger&) = default;
};
// Changes of master data; never applies to a booking.
struct EntityChangeTrigger {
  std::string entity_type;
  std::string operation;
  friend bool operator==(const EntityChangeTrigger&, const EntityChangeTrigger&) = default;
};

using RuleTrigger = std::variant<JournalTrigger, AmountOverTrigger, JournalAndAmountTrigger, EntityChangeTrigger>;

// Reads a stored trigger: the object form above (members in any order; members that are no field
// of the variant are ignored), or an array holding the tag and then the fields in declared order.
// The amount is a decimal text in plain or exponent notation ("5e3" is 5000) and keeps its
// fraction digits. Texts are taken as they stand (no trimming, case kept).
// Nothing when the text does not read: not exactly one JSON value, a repeated key, a missing or
// unknown "type" (tags are case-sensitive), a missing field, a field value that is not a string,
// an amount that is not a decimal, or an array of the wrong length.
std::optional<RuleTrigger> read_stored_trigger(std::string_view text);

// The trigger as compact JSON text: "type" first, then the variant's fields in declared order,
// every value a JSON string; the amount in plain notation with its own fraction digits ("5000",
// "1000.50"). read_stored_trigger gives back an equal trigger. Cannot fail.
std::string serialize_rule_trigger(const RuleTrigger& trigger);

// The tag of the trigger's variant: "journal", "amount_over", "journal_and_amount" or
// "entity_change".
std::string_view trigger_type(const RuleTrigger& trigger);

// Whether the trigger applies to the booking, comparing texts exactly:
//   journal: the booking's journal is the trigger's;
//   amount_over: the largest line `amount` on the trigger's side (zero without such a line; the
//     amount in the booking's own currency, never the base amount) is at least the trigger's;
//   journal_and_amount: both; entity_change: never.
bool trigger_matches(const RuleTrigger& trigger, const Transaction& booking);

}  // namespace mendavor::approvals
