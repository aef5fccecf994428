// The approvers' side of the four-eyes workflow: the pending requests a user may decide in a
// company (`list_pending_approvals`, `count_pending_approvals`), the request history of one
// booking (`list_transaction_approvals`) and the decision itself (`decide_approval`).
//
// A user may decide a request when its required group is one of the user's groups in the same
// company; members of `Admin` get no bypass. Nobody decides a request he made himself. A decision
// takes effect once: the status update names 'pending', and a request that is no longer pending
// answers "error.approval.already_decided". The approval of a booking's last pending hard request
// releases the booking (`is_posted` = 1) in the decision's own transaction. A held master-data
// change is applied, in the transaction that marks it applied, once none of its requests is
// pending any more; one rejection discards it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::approvals {

// One pending request in the approver's list; the booking fields are set when the request's
// booking exists in the company, the change fields when its held change does.
struct PendingApproval {
  std::string id;
  std::int64_t transaction_id = 0;
  std::optional<std::string> pending_change_id;
  std::string rule_id;
  std::string rule_name;
  std::string mode;
  std::string required_group_id;
  std::string status;
  std::string created_at;
  std::optional<std::string> tx_date;
  std::optional<std::string> tx_description;
  std::optional<std::string> journal_id;
  std::optional<bool> is_posted;
  std::string debit_total = "0";  // exact decimal text: the sum of the booking's debit amounts
  std::optional<std::string> entity_type;
  std::optional<std::string> operation;
  std::optional<std::string> entity_id;
  std::optional<std::string> payload;
};

// One request of a booking, whatever its status.
struct TransactionApproval {
  std::string id;
  std::string rule_id;
  std::string rule_name;
  std::string mode;
  std::string required_group_id;
  std::string required_group_name;
  std::string status;
  std::optional<std::string> decided_by;
  std::optional<std::string> decided_by_name;
  std::optional<std::string> decided_at;
  std::optional<std::string> decision_reason;
  std::string created_at;
};

struct PendingCount {
  std::int64_t count = 0;
  bool in_app = true;
};

// The company's pending requests whose required group holds `user_id`, oldest first; a request
// whose rule is gone (deleted before rule deletions kept their requests decidable) is listed with
// an empty rule name, so that it can still be decided. Failure: Storage.
Result<std::vector<PendingApproval>> list_pending_approvals(storage::Pool& pool, std::string_view company_id,
                                                            std::string_view user_id);

// Their number, or 0 with `in_app` false when the company's setting
// `approval.notify.in_app` is not exactly "1" or "true". Never fails: a failed count is 0.
PendingCount count_pending_approvals(storage::Pool& pool, std::string_view company_id, std::string_view user_id);

// Every request of booking `transaction_id` in the company (0: the requests of held changes),
// also those of a deleted rule (with an empty rule name): the booking's history stays whole.
// Failure: Storage.
Result<std::vector<TransactionApproval>> list_transaction_approvals(storage::Pool& pool, std::string_view company_id,
                                                                    std::int64_t transaction_id);

// A held change as stored, handed to the applier.
struct HeldChange {
  std::string id;
  std::string entity_type;
  std::string operation;
  std::optional<std::string> entity_id;
  std::string payload_json;
};

// Carries out a held change inside the caller's transaction; an error text refuses it (the change
// is then rejected with that text as its reason).
using ChangeApplier = std::function<std::expected<void, std::string>(storage::DbTransaction&,
                                                                     std::string_view company_id, const HeldChange&)>;

enum class Verdict { approve, reject };

// The verdict a request names: "approve" or "reject"; nullopt for any other text.
std::optional<Verdict> parse_verdict(std::string_view text);

struct Decision {
  std::string id;  // the request's id
  Verdict verdict = Verdict::reject;
  std::optional<std::string> reason;
  std::optional<std::string> user_id;  // the deciding session user
};

// Decides one request and answers its new status ("approved" or "rejected"), in one database
// transaction: the decision, the release of a booking no hard rule holds any more, and the held
// change carried out (or discarded) once no request of it is pending.
// Failure: NotFound "ApprovalRequest", Validation "error.approval.already_decided",
// "error.approval.group_mismatch", "error.approval.self_approval" (nothing written); NotFound
// "PendingChange" when the request's change is gone (the decision stands); Storage (nothing
// written).
Result<std::string> decide_approval(storage::Pool& pool, std::string_view company_id, const Decision& decision,
                                    const ChangeApplier& apply);

}  // namespace mendavor::approvals
