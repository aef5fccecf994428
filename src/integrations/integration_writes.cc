// The statements of the integration routes.
#include "integrations/integration_writes.h"

#include <fmt/format.h>

#include "ledger/reference_checks.h"
#include "storage/audit_log.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

// One write, in one transaction with the look-up of the sync journal it names (`journal`, when
// given): confirmed drafts are booked into that journal, so it must be one of the company's.
IntegrationResult<void> write_with_journal(storage::Pool& pool, std::string_view company_id,
                                           const std::optional<std::string>& journal, std::string_view sql,
                                           const storage::Params& params) {
  auto written = [&]() -> Result<void> {
    auto db = TRY(pool.begin_immediate());
    if (journal) TRY(ledger::require_journal(db, company_id, *journal));
    TRY(db.execute(sql, params));
    return db.commit();
  }();
  if (written) return {};
  if (journal && written.error().is(DomainError::Kind::NotFound)) {
    return fail(IntegrationError::journal_not_found(*journal));
  }
  return fail(to_storage_error(written.error()));
}

}  // namespace

IntegrationResult<std::vector<Integration>> list_integrations(storage::Pool& pool, std::string_view company_id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM integrations WHERE company_id = ?1 ORDER BY provider, name", kIntegrationColumns);
  auto rows = pool.fetch_all(sql, {company_id});
  if (!rows) return fail(to_storage_error(rows.error()));
  std::vector<Integration> out;
  out.reserve(rows->size());
  for (const storage::Row& row : *rows) {
    auto integration = read_integration_row(row);
    if (!integration) return fail(std::move(integration).error());
    out.push_back(std::move(*integration));
  }
  return out;
}

IntegrationResult<json::Value> list_runs(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto rows = pool.fetch_all(
      "SELECT id, started_at, finished_at, status, events_processed, error, trigger FROM integration_runs "
      "WHERE integration_id = ?1 AND company_id = ?3 ORDER BY started_at DESC LIMIT ?2",
      {id, kRunHistoryLimit, company_id});
  if (!rows) return fail(to_storage_error(rows.error()));
  return integration_run_to_json(*rows);
}

IntegrationResult<void> insert_integration(storage::Pool& pool, const NewIntegration& row) {
  return write_with_journal(
      pool, row.company_id, row.sync_journal_id,
      "INSERT INTO integrations (id, company_id, provider, name, enabled, sandbox, credentials_encrypted, "
      "config_json, sync_journal_id, sync_interval_minutes, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
      {row.id, row.company_id, row.provider, row.name, row.sandbox, storage::Blob{row.credentials_blob},
       row.config_json, row.sync_journal_id, row.sync_interval_minutes, row.now});
}

IntegrationResult<void> update_integration(storage::Pool& pool, const Integration& row, std::string_view config_json,
                                           const std::optional<std::vector<std::uint8_t>>& credentials_blob,
                                           std::string_view now, bool journal_changed) {
  storage::Params params = {
      row.name, row.enabled, row.sandbox,   config_json, row.sync_journal_id, row.sync_interval_minutes,
      now,      row.id,      row.company_id};
  std::string_view sql =
      "UPDATE integrations SET name = ?1, enabled = ?2, sandbox = ?3, config_json = ?4, sync_journal_id = ?5, "
      "sync_interval_minutes = ?6, updated_at = ?7 WHERE id = ?8 AND company_id = ?9";
  if (credentials_blob) {
    params.emplace_back(storage::Blob{*credentials_blob});
    sql =
        "UPDATE integrations SET name = ?1, enabled = ?2, sandbox = ?3, config_json = ?4, sync_journal_id = ?5, "
        "sync_interval_minutes = ?6, updated_at = ?7, credentials_encrypted = ?10 WHERE id = ?8 AND company_id = ?9";
  }
  return write_with_journal(pool, row.company_id, journal_changed ? row.sync_journal_id : std::nullopt, sql, params);
}

namespace {

// What the integration alone gives meaning to: ?1 the integration, ?2 the company. Its sync runs,
// its fetched events and drafts (every reader joins them to their integration, so once it is gone
// they can be neither listed nor confirmed; the bookings made from them stay), and its bank
// consents with their sealed tokens. The CRM relation mappings stay: they tie a relation to its
// record at the outside service, and a new link to the same service finds the relation by them.
constexpr std::string_view kIntegrationDependants[] = {
    "DELETE FROM integration_runs WHERE integration_id = ?1 AND company_id = ?2",
    "DELETE FROM integration_events WHERE integration_id = ?1 AND company_id = ?2",
    "DELETE FROM psd2_consents WHERE integration_id = ?1 AND company_id = ?2",
};

Result<bool> delete_with_dependants(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto db = TRY(pool.begin_immediate());
  const std::int64_t deleted =
      TRY(db.execute("DELETE FROM integrations WHERE id = ?1 AND company_id = ?2", {id, company_id}));
  if (deleted == 0) return false;  // nothing to take with it; the transaction rolls back
  for (std::string_view dependants : kIntegrationDependants) TRY(db.execute(dependants, {id, company_id}));
  TRY(db.commit());
  return true;
}

}  // namespace

IntegrationResult<bool> delete_integration(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto deleted = delete_with_dependants(pool, company_id, id);
  if (!deleted) return fail(to_storage_error(deleted.error()));
  return *deleted;
}

void audit_integration(storage::Pool& pool, std::string_view company_id, std::string_view verb, std::string_view id,
                       std::optional<std::string_view> details) {
  insert_audit_log(pool, company_id, fmt::format("integration.{}", verb), "integration", id, details);
}

}  // namespace mendavor::integrations
