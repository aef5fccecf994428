// The audit trail of a company, the table `audit_log`: the writers and the readers.
//
//   - insert_audit_log: the one helper with which handlers add a domain entry: what happened
//     (`action`, a short snake_case text such as "kor_enable"), to what (`entity_type`,
//     `entity_id`) and an optional free text. The user and time columns take their defaults (no
//     user, the time of the insert).
//   - insert_request_audit(s): the rows the request audit layer (request_audit.h) writes for
//     successful changing requests, with their user; the plural form writes a batch in one
//     transaction.
//   - count/list/all_audit_entries: the reading of the audit routes, newest first.
//
// Every statement binds its values and names the company; each call borrows one pooled
// connection for its one statement. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::storage {

// Writes the entry and waits for it. A failing insert (a database error, or a company that does
// not exist) is logged as a warning and dropped: auditing never makes a request fail.
void insert_audit_log(storage::Pool& pool, std::string_view company_id, std::string_view action,
                      std::string_view entity_type, std::string_view entity_id,
                      std::optional<std::string_view> details = std::nullopt);
// The same inside a write transaction the caller holds, so that the entry commits with the change
// it records (and goes with it when the transaction is rolled back). A failing insert is dropped
// the same way; SQLite undoes only that statement, the transaction goes on.
void insert_audit_log(storage::DbTransaction& db, std::string_view company_id, std::string_view action,
                      std::string_view entity_type, std::string_view entity_id,
                      std::optional<std::string_view> details = std::nullopt);

// One row of the request audit trail; `timestamp` takes the table's default, `ip_address` stays
// NULL.
struct RequestAuditRow {
  std::string company_id;
  std::string user_id;
  std::string action;  // the method: "POST", "PUT" or "DELETE"
  std::string entity_type;
  std::string entity_id;
  std::string details;

  friend bool operator==(const RequestAuditRow&, const RequestAuditRow&) = default;
};

// Writes the row. Failure: Storage with the database's text (an unknown company is refused by
// the table's trigger); the caller decides how to report it.
Result<void> insert_request_audit(storage::Pool& pool, const RequestAuditRow& row);

// Writes the rows in one database transaction (one commit for all of them). A row the database
// refuses is left out and handed to `refused` with the reason; the others are still written.
// Failure (nothing written): Storage when the transaction cannot begin or commit.
Result<void> insert_request_audits(storage::Pool& pool, std::span<const RequestAuditRow> rows,
                                   const std::function<void(const RequestAuditRow&, const DomainError&)>& refused);

// An entry as the audit routes show it, with the name of its user when the user exists.
struct AuditEntry {
  std::int64_t id = 0;
  std::string timestamp;  // SQLite's datetime('now') form, UTC
  std::optional<std::string> user_id;
  std::optional<std::string> username;
  std::optional<std::string> display_name;
  std::string action;
  std::string entity_type;
  std::string entity_id;
  std::optional<std::string> details;

  friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// A filter that is present matches its column exactly (an empty text matches only empty ids).
struct AuditFilter {
  std::optional<std::string> entity_type;
  std::optional<std::string> entity_id;
};

// The number of the company's entries that pass the filter. Failure: Storage.
Result<std::int64_t> count_audit_entries(storage::Pool& pool, std::string_view company_id, const AuditFilter& filter);

// One page of the company's entries that pass the filter, newest first (by time, then by entry
// number). A negative offset reads from the start. Failure: Storage, or Internal for a row that
// does not decode.
Result<std::vector<AuditEntry>> list_audit_entries(storage::Pool& pool, std::string_view company_id,
                                                   const AuditFilter& filter, std::int64_t limit, std::int64_t offset);

// Every entry of the company, newest first (the export). Failures as list_audit_entries.
Result<std::vector<AuditEntry>> all_audit_entries(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::storage
