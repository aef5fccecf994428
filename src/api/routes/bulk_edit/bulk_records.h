// The records of the bulk-edit routes: the request both routes read (a company, a filter that
// selects booking lines and the action; BulkAction itself lives with the other tagged enums in
// records/body_records.h), and the answer of the preview.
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
using bookings::BulkPreview;
using bookings::BulkSampleRow;

// The body of POST /preview and /apply. In the object form `filter` may be absent (every
// criterion off) but not null; the array form holds all three values.
struct BulkRequest {
  std::optional<std::string> company_id;
  BulkFilter filter;
  BulkAction action;
};

}  // namespace mendavor::api::bulk_edit

namespace mendavor::json {

// Writers write every member, empty ones as null.
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkFilter);
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkRequest);
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkSampleRow);
MENDAVOR_JSON_RECORD(api::bulk_edit::BulkPreview);

}  // namespace mendavor::json
