// The approval engine for bookings: which of a company's approval rules apply to a booking just
// stored, and the record of that outcome (one pending approval request per applying rule; a hard
// rule takes the booking out of the posted set until a decision).
//
//   auto id = TRY(storage::create_transaction(storage, booking));
//   auto outcome = approvals::run_approval_rules(pool, company, id, booking);
//   if (!outcome) log::error("approval engine error on tx {}: {}", id, outcome.error().message);
//
// The engine runs after the booking is stored, never before, in its own database transaction, and
// never removes the booking. Errors are texts: the step's prefix and the database's text.
// Thread-safe (the pool is); holds no lock of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "approvals/rule_trigger.h"
#include "core/records.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::approvals {

// The outcome of a run: requests made (one per applying rule), and whether a hard rule applied.
struct CreateResult {
  std::uint64_t count = 0;
  bool hard_locked = false;
  friend bool operator==(const CreateResult&, const CreateResult&) = default;
};

// An approval rule as loaded. A stored trigger that does not read becomes the journal trigger on
// the empty journal id, so such a rule applies only to a booking whose journal id is empty.
struct ApprovalRule {
  std::string id;
  std::string company_id;
  std::string name;
  RuleTrigger trigger;
  std::string approver_group_id;  // empty when NULL
  bool hard = false;              // the stored mode is exactly "hard"
  bool enabled = false;
  std::int64_t sort_order = 0;
};

// A run that failed: the step's text ("load rules: ...", "begin tx: ...", "insert request: ...",
// "lock tx: ...", "commit: ...") and whether the booking could then be held (is_posted = 0).
struct ApprovalFailure {
  std::string message;
  bool held = false;
};

// All the company's rules, enabled or not, by sort order then name.
// Failure: the database's text.
std::expected<std::vector<ApprovalRule>, std::string> load_approval_rules(storage::Pool& pool,
                                                                          std::string_view company_id);

// The enabled rules whose trigger applies to the booking, in the order given. Cannot fail.
std::vector<ApprovalRule> collect_matching_approval_rules(const std::vector<ApprovalRule>& rules,
                                                          const Transaction& booking);

// Runs the company's rules on the booking stored under `transaction_id`. Without an applying rule:
// {0, false}, nothing written. Otherwise, in one database transaction: one request per applying
// rule ("apr_" + 32 hex digits, status 'pending', the rule's mode and approver group copied) and,
// when a hard rule applies, the booking's `is_posted` set to 0.
// Failure: nothing of the run stays, and the booking is held (is_posted = 0) so that a failing
// engine never lets through a booking a rule might have stopped; `held` says whether that worked.
// The approvers are not mailed yet (the notifications come with the rest of the workflow).
std::expected<CreateResult, ApprovalFailure> run_approval_rules(storage::Pool& pool, std::string_view company_id,
                                                                std::int64_t transaction_id,
                                                                const Transaction& booking);

}  // namespace mendavor::approvals
