// The approval engine for bookings: which of a company's approval rules apply to a booking just
// stored, and the record of that outcome (one pending approval request per applying rule; a hard
// rule takes the booking out of the posted set until a decision).
//
//   auto id = TRY(ledger::create_transaction(db, booking));  // on the posting road (posting/post_booking.h)
//   auto approval = approvals::approve_new_booking(pool, company, id, booking, {user_id, master_key});
//   if (approval.posted_after_failure) ... // the answer says whether the booking is posted
//
// The engine runs after the booking is stored, never before, in its own database transaction, and
// never removes the booking. Errors are texts: the step's prefix and the database's text.
// Thread-safe (the pool is); holds no lock of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "approvals/rule_trigger.h"
#include "core/records.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
class Row;
}  // namespace mendavor::storage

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

// Who asked for the booking or change (recorded on every request as `requested_by`, so that
// nobody decides their own request), and the key that opens the sealed SMTP password for the
// approver mails (none: nobody is mailed).
struct Requester {
  std::optional<std::string> user_id;
  const secrets::MasterKey* master_key = nullptr;
};

// A run that failed: the step's text ("load rules: ...", "begin tx: ...", "insert request: ...",
// "lock tx: ...", "commit: ...") and whether the booking could then be held (is_posted = 0).
struct ApprovalFailure {
  std::string message;
  bool held = false;
};

// A rule from a row of the columns id, company_id, name, trigger_json, approver_group_id, mode,
// enabled, sort_order; what cannot be read takes the defaults above (mode "soft", disabled,
// sort order 0). Cannot fail.
ApprovalRule read_approval_rule_row(const storage::Row& row);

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
// After the commit the approvers of each applying rule are mailed, rule after rule
// (approval_notify.h); the call returns when the last mail is done.
std::expected<CreateResult, ApprovalFailure> run_approval_rules(storage::Pool& pool, std::string_view company_id,
                                                                std::int64_t transaction_id, const Transaction& booking,
                                                                const Requester& requester);

// What the run after a new booking came to, as every road that books reports it.
struct BookingApproval {
  // The rules' outcome; empty when the engine failed.
  std::optional<CreateResult> result;
  // Set only when the engine failed: whether the booking is still posted (false when it was held
  // for a person to look at, as it should be; true when even that failed).
  std::optional<bool> posted_after_failure;
};

// A stored booking of a request of many on which the engine failed: whether it is still posted.
struct EngineFailure {
  std::int64_t id = 0;
  bool is_posted = false;
};

// run_approval_rules with its failure handled the one way every road that books shares: logged
// at error level ("approval engine error on tx {id}: {text}", then "tx {id} is held for a person
// to look at after the approval engine failed" or "tx {id} stays posted: it could not be held
// after the approval engine failed"), and given back so that the answer says whether the booking
// is posted.
BookingApproval approve_new_booking(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                                    const Transaction& booking, const Requester& requester);

// The re-run after booking `transaction_id` was changed (`booking` as it now stands), in one
// database transaction: its pending requests are cancelled ("auto: tx gewijzigd"; soft and hard
// alike, decided ones stay), one pending request is made per applying rule, and `is_posted` is
// set afresh (0 when a hard rule applies, else 1; an edit can release or hold a booking). Then the
// approvers are mailed as in the run.
// Failure: the step's text ("load rules: ", "begin tx: ", "cancel pending: ", "insert request: ",
// "update is_posted: ", "commit: "); nothing of the re-run stays, and the booking is held as in
// the run (`held`).
std::expected<CreateResult, ApprovalFailure> reevaluate_approval_rules(storage::Pool& pool, std::string_view company_id,
                                                                       std::int64_t transaction_id,
                                                                       const Transaction& booking,
                                                                       const Requester& requester);

}  // namespace mendavor::approvals
