// The request records of the analysis routes and the JSON forms of their answers. Every body may
// also come as a JSON array of its fields in the order below; optional fields may be left off its
// end. An absent or null `company_id` names no company: the route takes the query's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dimensions/dimension_store.h"
#include "dimensions/line_tags.h"
#include "dimensions/value_store.h"
#include "json/codec_fwd.h"

namespace mendavor::api::analysis_routes {

// GET /values.
struct ValueListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> dimension_id;  // absent or empty: every dimension
  std::optional<bool> include_archived;     // exactly "true" or "false"; absent: false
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

// The bodies of the dimension and value writes are the analysis room's payloads
// (dimensions::DimensionPayload, UpdateDimensionPayload, ValuePayload, UpdateValuePayload): absent
// or null keeps a column, null clears a Clearable one; `sort_order` and `active` of a new
// dimension take 0 and true when absent and refuse null; every value field is a JSON string.

// POST /lines/tag.
struct TagPayload {
  std::optional<std::string> company_id;
  dimensions::Tag tag;
};

// POST /lines/tag-batch. `tags` is required and may be empty.
struct TagBatchPayload {
  std::optional<std::string> company_id;
  std::vector<dimensions::Tag> tags;  // each belongs to the batch's company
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
MENDAVOR_JSON_RECORD(dimensions::DimensionPayload);
MENDAVOR_JSON_RECORD(dimensions::UpdateDimensionPayload);
MENDAVOR_JSON_RECORD(dimensions::ValuePayload);
MENDAVOR_JSON_RECORD(dimensions::UpdateValuePayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::TagPayload);
MENDAVOR_JSON_RECORD(dimensions::Tag);
MENDAVOR_JSON_RECORD(api::analysis_routes::TagBatchPayload);
MENDAVOR_JSON_RECORD(api::analysis_routes::UntagPayload);
// The answers' items: every field in declaration order, absent texts as null.
MENDAVOR_JSON_RECORD(dimensions::Dimension);
MENDAVOR_JSON_RECORD(dimensions::AnalysisValue);
MENDAVOR_JSON_RECORD(dimensions::LineTag);
MENDAVOR_JSON_RECORD(dimensions::BookingTag);
MENDAVOR_JSON_RECORD(dimensions::ValueUsage);

}  // namespace mendavor::json
