// The draft queue's statements.
#include "integrations/draft_store.h"

#include <algorithm>

#include <fmt/format.h>

#include "json/json.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

constexpr std::string_view kDraftColumns =
    "e.id, e.integration_id, i.name AS integration_name, e.provider, e.external_id, e.event_type, "
    "e.match_confidence, e.suggested_lines_json, e.matched_invoice_id, e.matched_relation_id, e.match_status, "
    "e.processed_at, e.transaction_id";

json::Value text_or_null(const storage::Row& row, std::string_view column) {
  auto text = row.lenient_text(column);
  return text ? json::Value(std::move(*text)) : json::Value();
}

// The parsed JSON of a text column; null when it is NULL, not text or not JSON.
json::Value parsed_or_null(const storage::Row& row, std::string_view column) {
  auto text = row.lenient_text(column);
  if (!text) return {};
  auto value = json::parse(*text);
  return value ? std::move(*value) : json::Value();
}

}  // namespace

std::int64_t resolve_list_limit(std::optional<std::int64_t> limit) {
  if (!limit) return kDefaultListLimit;
  return std::clamp<std::int64_t>(*limit, 1, kMaxListLimit);
}

json::Value integration_draft_to_json(const storage::Row& row) {
  json::Value draft = json::Value::object();
  // The six NOT NULL columns are text by the schema; a stray other class shows as null.
  for (std::string_view column :
       {"id", "integration_id", "integration_name", "provider", "external_id", "event_type", "match_confidence",
        "matched_invoice_id", "matched_relation_id", "match_status", "processed_at", "transaction_id"}) {
    draft.set(std::string(column), text_or_null(row, column));
  }
  draft.set("suggestion", parsed_or_null(row, "suggested_lines_json"));
  return draft;
}

Result<json::Value> list_drafts(storage::Pool& pool, const DraftFilter& filter) {
  const std::string base = std::string("SELECT ") + std::string(kDraftColumns) +
                           " FROM integration_events e JOIN integrations i ON i.id = e.integration_id "
                           "WHERE e.company_id = ?1 AND e.match_status = ?2";
  auto rows = filter.integration_id
                  ? pool.fetch_all(base + " AND e.integration_id = ?3 ORDER BY e.processed_at DESC LIMIT ?4",
                                   {filter.company_id, filter.status, *filter.integration_id, filter.limit})
                  : pool.fetch_all(base + " ORDER BY e.processed_at DESC LIMIT ?3",
                                   {filter.company_id, filter.status, filter.limit});
  if (!rows) return fail(std::move(rows).error());
  json::Value items = json::Value::array();
  for (const storage::Row& row : *rows) items.push_back(integration_draft_to_json(row));
  return items;
}

Result<json::Value> count_drafts(storage::Pool& pool, std::string_view company_id, std::string_view now_sql) {
  // Only the pending drafts and the recent auto-booked ones are read, each count through the state
  // index, so a company's long history of booked events costs nothing.
  constexpr std::string_view kPending =
      "(SELECT COUNT(*) FROM integration_events WHERE company_id = ?1 AND match_status = 'pending_review'";
  auto row = pool.fetch_optional(
      fmt::format("SELECT {0}) AS pending_total, {0} AND match_confidence = 'high') AS pending_high, "
                  "{0} AND match_confidence = 'medium') AS pending_medium, "
                  "{0} AND match_confidence IN ('low', 'none')) AS pending_low_or_none, "
                  "(SELECT COUNT(*) FROM integration_events WHERE company_id = ?1 AND match_status = 'auto_booked' "
                  "AND processed_at >= datetime(?2, '-7 days')) AS auto_booked_last_7d",
                  kPending),
      {company_id, now_sql});
  if (!row) return fail(std::move(row).error());
  json::Value counts = json::Value::object();
  for (std::string_view column :
       {"pending_total", "pending_high", "pending_medium", "pending_low_or_none", "auto_booked_last_7d"}) {
    counts.set(std::string(column), *row ? (*row)->lenient_int64(column).value_or(0) : 0);
  }
  return counts;
}

Result<std::optional<json::Value>> get_draft(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto row =
      pool.fetch_optional(std::string("SELECT ") + std::string(kDraftColumns) +
                              ", e.payload_json, e.match_reasons_json FROM integration_events e "
                              "JOIN integrations i ON i.id = e.integration_id WHERE e.id = ?1 AND e.company_id = ?2",
                          {id, company_id});
  if (!row) return fail(std::move(row).error());
  if (!*row) return std::optional<json::Value>();
  json::Value draft = integration_draft_to_json(**row);
  draft.set("payload", parsed_or_null(**row, "payload_json"));
  draft.set("match_reasons", parsed_or_null(**row, "match_reasons_json"));
  return std::optional<json::Value>(std::move(draft));
}

Result<bool> reject_draft(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto changed = pool.execute(
      "UPDATE integration_events SET match_status = 'rejected' WHERE id = ?1 AND company_id = ?2 "
      "AND match_status = 'pending_review'",
      {id, company_id});
  if (!changed) return fail(std::move(changed).error());
  return *changed > 0;
}

Result<bool> update_draft(storage::Pool& pool, std::string_view company_id, std::string_view id,
                          const std::optional<std::string>& suggestion_json,
                          const std::optional<std::string>& matched_invoice_id,
                          const std::optional<std::string>& matched_relation_id) {
  auto changed = pool.execute(
      "UPDATE integration_events SET suggested_lines_json = COALESCE(?1, suggested_lines_json), "
      "matched_invoice_id = COALESCE(?2, matched_invoice_id), matched_relation_id = COALESCE(?3, matched_relation_id) "
      "WHERE id = ?4 AND company_id = ?5 AND match_status = 'pending_review'",
      {suggestion_json, matched_invoice_id, matched_relation_id, id, company_id});
  if (!changed) return fail(std::move(changed).error());
  return *changed > 0;
}

}  // namespace mendavor::integrations
