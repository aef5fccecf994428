// The request records of the analysis routes and the JSON forms of their answers. Every body may
// also come as a JSON array of its fields in the order below; optional fields may be left off its
// end. An absent or null `company_id` names no company: the route takes the query's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/dimension_store.h"
#include "analysis/line_tags.h"
#include "analysis/value_store.h"
#include "core/clearable.h"
#include "json/codec_fwd.h"

namespace mendavor::api::analysis_routes {

// GET /values.
struct ValueListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> dimension_id;   // absent or empty: every dimension
  std::optional<bool> include_archived;      // exactly "true" or "false"; absent: false
};

// GET /lines.
struct LineTagsQuery {
  std::optional<std::string> company_id;
  std::int64_t transaction_id = 0;
  std::int64_t line_nr = 0;
};

// GET /usage.
struct UsageQuery {
  std::string value_id;
  std::optional<std::string> company_id;
};

// POST /dimensions. `sort_order` and `active` take 0 and true when absent and refuse null.
struct DimensionPayload {
  std::optional<std::string> company_id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> icon;
  std::int64_t sort_order = 0;
  bool active = true;
};

// POST /dimensions/update. Absent or null keeps a column; description and icon are cleared by null.
struct UpdateDimensionPayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> code;
  std::optional<std::string> name;
  Clearable<std::string> description;
  Clearable<std::string> icon;
  std::optional<std::int64_t> sort_order;
  std::optional<bool> active;
};

// POST /values. Every field is a JSON string (a budget amount too); optional ones may be null.
struct ValuePayload {
  std::optional<std::string> company_id;
  std::string dimension_id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> parent_id;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::string> lead_user_id;
  std::optional<std::string> budget_amount;
};

// POST /values/update. Absent or null keeps code, name and status; the Clearable fields are
// cleared by null.
struct UpdateValuePayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> code;
  std::optional<std::string> name;
  Clearable<std::string> description;
  Clearable<std::string> parent_id;
  std::optional<std::string> status;
  Clearable<std::string> start_date;
  Clearable<std::string> end_date;
  Clearable<std::string> lead_user_id;
  Clearable<std::string> budget_amount;
};

// POST /lines/tag.
struct TagPayload {
  std::optional<std::string> company_id;
  std::int64_t transaction_id = 0;
  std::int64_t line_nr = 0;
  std::string dimension_id;
  std::string value_id;
};

// One tag of POST /lines/tag-batch; it belongs to the batch's company.
struct TagBatchItem {
  std::int64_t transaction_id = 0;
  std::int64_t line_nr = 0;
  std::string dimension_id;
  std::string value_id;
};

// POST /lines/tag-batch. `tags` is required and may be empty.
struct TagBatchPayload {
  std::optional<std::string> company_id;
  std::vector<TagBatchItem> tags;
};

// POST /lines/untag.
struct UntagPayload {
  std::optional<std::string> company_id;
  std::int64_t transaction_id = 0;
  std::int64_t line_nr = 0;
  std::string dimension_id;
};

}  // namespace mendavor::api::analysis_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::analysis_routes::ValueListQuery);
MENDAVOR_JSON_RECORD(api::analysis_routes::LineTagsQuery);
MENDAVOR_JSON_RECORD(api::analysis_routes::UsageQuery);
MENDAVOR_JSON_RECORD(api::analysis_routes::DimensionPayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::UpdateDimensionPayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::ValuePayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::UpdateValuePayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::TagPayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::TagBatchItem);
MENDAVOR_JSON_RECORD(api::analysis_routes::TagBatchPayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::UntagPayload);
// The answers' items: every field in declaration order, absent texts as null.
MENDAVOR_JSON_RECORD(analysis::Dimension);
MENDAVOR_JSON_RECORD(analysis::AnalysisValue);
MENDAVOR_JSON_RECORD(analysis::LineTag);
MENDAVOR_JSON_RECORD(analysis::BookingTag);
MENDAVOR_JSON_RECORD(analysis::ValueUsage);

}  // namespace mendavor::json
