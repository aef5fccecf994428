// Creating, changing and deleting ledger accounts. Each change passes the approval gate first and
// is held when a hard rule matches, before the account checks run: the approver sees the change as
// asked. Otherwise it is checked as the direct path checks it and made at once. A gate that cannot
// tell whether a rule would hold the change refuses it rather than letting it through.
#include "api/routes/ledger_changes_routes.h"

#include "api/entity_change.h"
#include "api/records/domain_records.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "json/record.h"
#include "master_data/new_records.h"
#include "storage/sqlite_storage.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kEntityType = "ledger_account";

// The gate for one change of `account`.
Result<GatePass> pass_gate(const RequestContext& ctx, const LedgerAccount& account, std::string_view operation,
                           std::optional<std::string> entity_id) {
  json::Writer payload;
  json::Codec<LedgerAccount>::write(payload, account);
  return pass_entity_gate(ctx, {account.company_id, std::string(kEntityType), std::string(operation),
                                std::move(entity_id), std::nullopt, std::move(payload).take()});
}

}  // namespace

Reply create_ledger_account(RequestContext& ctx) {
  auto account = TRY(ctx.body<LedgerAccount>());
  account.company_id = TRY(ctx.require_company_access(account.company_id));
  auto gate = TRY(pass_gate(ctx, account, "create", std::nullopt));
  if (gate.held()) return pending_approval_answer(*gate.held());
  auto db = TRY(ctx.pool().begin_immediate());
  TRY(master_data::check_new_ledger_account(db, account));
  TRY(storage::insert_ledger_account(db, account));
  TRY(db.commit());
  gate.made();
  return change_status_answer("created", account.id);
}

// No existence check: an update of an id the company does not have changes nothing.
Reply update_ledger_account(RequestContext& ctx) {
  auto account = TRY(ctx.body<LedgerAccount>());
  account.company_id = TRY(ctx.require_company_access(account.company_id));
  auto gate = TRY(pass_gate(ctx, account, "update", account.id));
  if (gate.held()) return pending_approval_answer(*gate.held());
  TRY(ctx.storage().update_ledger_account(account));
  gate.made();
  return change_status_answer("updated");
}

// The held payload is the account as stored, so the approver sees what goes.
Reply delete_ledger_account(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::optional<std::string>>>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::string id = query.id.value_or("");
  auto account = TRY(ctx.storage().get_ledger_account(company, id));
  if (!account) return fail(DomainError::not_found("LedgerAccount", std::move(id)));
  auto gate = TRY(pass_gate(ctx, *account, "delete", id));
  if (gate.held()) return pending_approval_answer(*gate.held());
  TRY(ctx.storage().check_ledger_account_unused(company, id));
  TRY(ctx.storage().delete_ledger_account(company, id));
  gate.made();
  return change_status_answer("deleted");
}

}  // namespace mendavor::api
