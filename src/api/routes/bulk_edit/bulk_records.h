// The records of the bulk-edit routes: the request both routes read (a company, a filter that
// selects booking lines and the action; BulkAction itself lives with the other tagged enums in
// records/body_records.h), and the answers of the preview and of the apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records/body_records.h"
#include "json/codec_fwd.h"

namespace mendavor::api::bulk_edit {

// Which bookings and lines a bulk edit selects; a criterion that is absent is off.
struct BulkFilter {
  std::optional<std::string> account_id;
  std::optional<std::string> journal_id;
  std::optional<std::string> date_from;  // compared as text with the stored dates, inclusive
  std::optional<std::string> date_to;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> relation_id;  // a booking with any line for the relation
};

// The body of POST /preview and /apply. In the object form `filter` may be absent (every
// criterion off) but not null; the array form holds all three values.
struct BulkRequest {
  std::optional<std::string> company_id;
  BulkFilter filter;
  BulkAction action;
};

// One selected booking line.
struct BulkSampleRow {
  std::int64_t transaction_id = 0;
  std::string date;
  std::string journal_id;
  std::string description;
  std::string line_account_id;
  std::string line_amount;  // the stored text, unchanged
  std::string debit_credit;
  std::int32_t fiscal_year = 0;
  std::int32_t period_number = 0;
  bool period_closed = false;  // a booking without a period row counts as open
};

struct BulkPreviewResponse {
  std::int64_t transaction_count = 0;
  std::int64_t line_count = 0;
  std::int64_t closed_period_count = 0;
  std::vector<BulkSampleRow> sample;
  std::vector<std::string> warnings;
};

struct BulkApplyResponse {
  std::string status;  // "applied" or "no_match"
  std::int64_t affected_transactions = 0;
  std::int64_t affected_lines = 0;
  std::optional<std::int64_t> audit_id;  // always empty: the audit entry's id is not read back
  std::optional<std::string> note;
};

}  // namespace mendavor::api::bulk_edit

namespace mendavor::json {

// Writers write every member, empty ones as null.
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkFilter);
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkRequest);
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkSampleRow);
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkPreviewResponse);
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkApplyResponse);

}  // namespace mendavor::json
