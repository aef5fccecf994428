// The statements of the integration routes: the company's list, the run history, and the writes of
// create, update and delete with their audit entries. The reads of one row and the opening of its
// credentials are the framework's (integrations/integration_store.h).
//
// Every statement binds its values and names the company; a database failure is the
// IntegrationError Storage with the database's text. One statement per call on a pooled
// connection (a create or update with the look-up of its sync journal in the same transaction),
// no state: thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/integration_error.h"
#include "integrations/integration_store.h"
#include "json/value.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::integrations {

// The most runs the history answers.
inline constexpr std::int64_t kRunHistoryLimit = 50;

// The company's integrations by provider, then name. The first row that does not read ends the
// whole list with its error (Config for an unreadable config_json, Storage otherwise).
IntegrationResult<std::vector<Integration>> list_integrations(storage::Pool& pool, std::string_view company_id);

// The latest kRunHistoryLimit runs of integration `id` of the company, newest first, as the
// history's JSON objects.
IntegrationResult<json::Value> list_runs(storage::Pool& pool, std::string_view company_id, std::string_view id);

// A row as create writes it: enabled, never synced, both timestamps `now`.
struct NewIntegration {
  std::string id;
  std::string company_id;
  std::string provider;
  std::string name;
  bool sandbox = false;
  std::vector<std::uint8_t> credentials_blob;  // sealed
  std::string config_json;
  std::optional<std::string> sync_journal_id;
  std::int64_t sync_interval_minutes = 15;
  std::string now;
};

// One INSERT, in one transaction with the look-up of the sync journal when the row names one.
// JournalNotFound when the company has no such journal; a duplicate (company, provider, name) or
// an unknown company is Storage. Nothing is written on failure.
IntegrationResult<void> insert_integration(storage::Pool& pool, const NewIntegration& row);

// One UPDATE of the editable columns of `row` (found by its id and company) and updated_at; the
// credentials only when a new blob is given. With `journal_changed` the sync journal of `row`, when
// it names one, is looked up in the same transaction (JournalNotFound, nothing written).
IntegrationResult<void> update_integration(storage::Pool& pool, const Integration& row, std::string_view config_json,
                                           const std::optional<std::vector<std::uint8_t>>& credentials_blob,
                                           std::string_view now, bool journal_changed);

// The row with its sync runs, its events and drafts, and its bank consents, in one transaction
// (the bookings made from its drafts and its CRM relation mappings stay); false, with nothing
// deleted, when the company has no integration `id`.
IntegrationResult<bool> delete_integration(storage::Pool& pool, std::string_view company_id, std::string_view id);

// The audit entry "integration.{verb}" of entity type "integration"; waits for the write and drops
// its failure.
void audit_integration(storage::Pool& pool, std::string_view company_id, std::string_view verb, std::string_view id,
                       std::optional<std::string_view> details = std::nullopt);

}  // namespace mendavor::integrations
