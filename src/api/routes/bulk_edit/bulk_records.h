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
#include "bookings/bulk_edit_records.h"
#include "json/codec_fwd.h"

namespace mendavor::api::bulk_edit {

using bookings::BulkFilter;
using bookings::BulkSampleRow;

// The body of POST /preview and /apply. In the object form `filter` may be absent (every
// criterion off) but not null; the array form holds all three values.
struct BulkRequest {
  std::optional<std::string> company_id;
  BulkFilter filter;
  BulkAction action;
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
