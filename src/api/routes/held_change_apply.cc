// Carrying out approved held changes.
#include "api/routes/held_change_apply.h"

#include <fmt/format.h>

#include "api/records/domain_records.h"
#include "core/validation.h"
#include "json/record.h"
#include "storage/sqlite_storage.h"

namespace mendavor::api {
namespace {

// The action and the service's refusal: its own text, or the display text of a structured error
// (an existing id, say).
std::unexpected<std::string> refusal(std::string_view action, const DomainError& error) {
  return std::unexpected(fmt::format("{}: {}", action, error.text().empty() ? error.message() : error.text()));
}

// The whole account the route received, in the change's company.
std::expected<LedgerAccount, std::string> held_account(std::string_view company_id,
                                                       const approvals::HeldChange& change) {
  LedgerAccount account;
  json::Error error;
  if (!json::read_whole(change.payload_json, account, error)) {
    return std::unexpected(fmt::format("payload: {}", error.message));
  }
  account.company_id = std::string(company_id);
  return account;
}

// A new ledger account as the direct route makes it: an id and a description that are not blank,
// an id the company does not use yet.
std::expected<void, std::string> create_ledger_account(storage::DbTransaction& db, std::string_view company_id,
                                                       const approvals::HeldChange& change) {
  auto account = held_account(company_id, change);
  if (!account) return std::unexpected(account.error());
  constexpr std::string_view kAction = "insert ledger";
  if (is_blank(account->id)) return refusal(kAction, DomainError::validation("Account ID cannot be empty"));
  if (is_blank(account->description)) {
    return refusal(kAction, DomainError::validation("Account description cannot be empty"));
  }
  auto exists = storage::ledger_account_exists(db, company_id, account->id);
  if (!exists) return refusal(kAction, exists.error());
  if (*exists) return refusal(kAction, DomainError::already_exists("LedgerAccount", account->id));
  if (auto inserted = storage::insert_ledger_account(db, *account); !inserted) {
    return refusal(kAction, inserted.error());
  }
  return {};
}

std::expected<void, std::string> update_ledger_account(storage::DbTransaction& db, std::string_view company_id,
                                                       const approvals::HeldChange& change) {
  auto account = held_account(company_id, change);
  if (!account) return std::unexpected(account.error());
  if (auto updated = storage::update_ledger_account(db, *account); !updated) {
    return refusal("update ledger", updated.error());
  }
  return {};
}

// Refused, as on the direct route, while a booking line of the company uses the account.
std::expected<void, std::string> delete_ledger_account(storage::DbTransaction& db, std::string_view company_id,
                                                       const approvals::HeldChange& change) {
  if (!change.entity_id) return std::unexpected(std::string("missing entity_id"));
  if (auto deleted = storage::delete_ledger_account(db, company_id, *change.entity_id); !deleted) {
    return refusal("delete ledger", deleted.error());
  }
  return {};
}

}  // namespace

std::expected<void, std::string> apply_held_change(storage::DbTransaction& db, std::string_view company_id,
                                                   const approvals::HeldChange& change) {
  if (change.entity_type == "ledger_account") {
    if (change.operation == "create") return create_ledger_account(db, company_id, change);
    if (change.operation == "update") return update_ledger_account(db, company_id, change);
    if (change.operation == "delete") return delete_ledger_account(db, company_id, change);
  }
  return std::unexpected(fmt::format("unknown entity/operation: {}/{}", change.entity_type, change.operation));
}

}  // namespace mendavor::api
