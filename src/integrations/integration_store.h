// The integration store: reading `integrations` rows into Integration records, their JSON form
// for the API, opening an integration's sealed credentials, and the JSON form of run rows.
//
// Every database failure is the IntegrationError Storage with the database's text. Each operation
// runs one statement on a pooled connection and keeps no state: safe from any thread. The writes
// of a sync's outcome and of run rows belong to the sync run (sync_run.h); creating, updating and
// listing integrations belong to the integration routes, which read rows with
// read_integration_row (selecting kIntegrationColumns) and answer with serialize_integration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/context.h"
#include "integrations/integration_error.h"
#include "json/value.h"

namespace mendavor::storage {
class Pool;
class Row;
}  // namespace mendavor::storage

namespace mendavor::integrations {

// One `integrations` row without its credentials; fields in the order of its JSON form.
struct Integration {
  std::string id;
  std::string company_id;
  std::string provider;
  std::string name;
  bool enabled = true;
  bool sandbox = false;
  json::Value config;  // config_json, parsed
  std::optional<std::string> sync_journal_id;
  std::int64_t sync_interval_minutes = 15;
  std::optional<std::string> last_sync_at;
  std::optional<std::string> last_sync_status;  // "ok", "no_changes" or "error"
  std::optional<std::string> last_sync_error;   // the error key of the last failed sync
  std::optional<std::string> last_cursor;
  std::string created_at;
  std::string updated_at;
};

// The fifteen columns read_integration_row reads, for "SELECT {kIntegrationColumns} FROM integrations ...".
inline constexpr std::string_view kIntegrationColumns =
    "id, company_id, provider, name, enabled, sandbox, config_json, sync_journal_id, sync_interval_minutes, "
    "last_sync_at, last_sync_status, last_sync_error, last_cursor, created_at, updated_at";

// Storage carrying the database error's text.
IntegrationError to_storage_error(const DomainError& error);

// The record of a row of kIntegrationColumns. config_json is read first: text that is not JSON
// gives Config "config_json parse: {parser's message}". A column missing or not of its type:
// Storage. `enabled` and `sandbox` are true when not 0.
IntegrationResult<Integration> read_integration_row(const storage::Row& row);

// The integration `id` of company `company_id`; none when the company has no such integration.
IntegrationResult<std::optional<Integration>> get_integration(storage::Pool& pool, std::string_view id,
                                                              std::string_view company_id);

// The integration `id` whatever its company, for reading a row back right after a write whose
// company was checked. None when there is no such row.
IntegrationResult<std::optional<Integration>> get_integration_by_id(storage::Pool& pool, std::string_view id);

// The opened credentials of integration `id` of company `company_id`: the sealed blob (nonce,
// ciphertext, tag, no associated data) opened with the master key and read as JSON. The opened
// bytes are wiped before they are dropped; the caller holds secrets in the returned value and
// should wipe_json it when done. Failure: NotFound with the id; Crypto "ciphertext too short",
// "decrypt failed (wrong master-key or corrupt blob)" or "credentials JSON parse: {message}";
// Storage.
IntegrationResult<json::Value> load_integration_credentials(const IntegrationsContext& context, std::string_view id,
                                                            std::string_view company_id);

// Overwrites every string (and key) inside `value` with zeros, then clears it.
void wipe_json(json::Value& value);

// Wipes the opened secrets in a value (wipe_json) however the scope that holds them ends.
class WipeOnExit {
 public:
  explicit WipeOnExit(json::Value& value) : value_(value) {}
  ~WipeOnExit() { wipe_json(value_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  json::Value& value_;
};

// The JSON object of the record: the fifteen fields in record order, `config` as the JSON value
// itself, absent texts as null. Never holds the credentials.
json::Value serialize_integration(const Integration& integration);

// The run history's objects of rows of the columns id, started_at, finished_at, status,
// events_processed, error, trigger, in row order. A row that does not decode fails the whole list
// (Storage), never a partial one.
IntegrationResult<json::Value> integration_run_to_json(const std::vector<storage::Row>& rows);

}  // namespace mendavor::integrations
