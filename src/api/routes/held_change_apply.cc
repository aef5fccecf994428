// Carrying out approved held changes.
#include "api/routes/held_change_apply.h"

#include <fmt/format.h>

#include "api/records/domain_records.h"
#include "core/validation.h"
#include "json/record.h"
#include "storage/sqlite_storage.h"

namespace mendavor::api {
namespace {

// A new ledger account as the direct route makes it: an id and a description that are not blank,
// an id the company does not use yet.
std::expected<void, std::string> create_ledger_account(storage::DbTransaction& db, std::string_view company_id,
                                                       const approvals::HeldChange& change) {
  LedgerAccount account;
  json::Error error;
  if (!json::read_whole(change.payload_json, account, error)) {
    return std::unexpected(fmt::format("payload: {}", error.message));
  }
  account.company_id = std::string(company_id);
  auto refuse = [](const DomainError& e) { return std::unexpected(fmt::format("insert ledger: {}", e.message())); };
  if (is_blank(account.id)) return refuse(DomainError::validation("Account ID cannot be empty"));
  if (is_blank(account.description)) return refuse(DomainError::validation("Account description cannot be empty"));
  auto exists = storage::ledger_account_exists(db, company_id, account.id);
  if (!exists) return refuse(exists.error());
  if (*exists) return refuse(DomainError::already_exists("LedgerAccount", account.id));
  if (auto inserted = storage::insert_ledger_account(db, account); !inserted) return refuse(inserted.error());
  return {};
}

}  // namespace

std::expected<void, std::string> apply_held_change(storage::DbTransaction& db, std::string_view company_id,
                                                   const approvals::HeldChange& change) {
  if (change.entity_type == "ledger_account" && change.operation == "create") {
    return create_ledger_account(db, company_id, change);
  }
  return std::unexpected(fmt::format("unknown entity/operation: {}/{}", change.entity_type, change.operation));
}

}  // namespace mendavor::api
