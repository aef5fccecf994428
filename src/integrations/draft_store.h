// The statements of the draft review queue: the list, the counters, one draft, reject and update
// (confirming is the framework's confirm_draft), and the JSON form of a draft row.
//
// Every statement binds its values and names the company; a database failure is DomainError
// Storage with the database's text. One statement per call on a pooled connection, outside a
// transaction; the writes carry the state condition match_status = 'pending_review' themselves,
// so they act only on a draft that still waits at the moment they run. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/value.h"

namespace mendavor::storage {
class Pool;
class Row;
}  // namespace mendavor::storage

namespace mendavor::integrations {

// The rows a list answers when the query names no limit, and the bounds of a named one.
inline constexpr std::int64_t kDefaultListLimit = 200;
inline constexpr std::int64_t kMaxListLimit = 1000;

// The named limit clamped to 1..kMaxListLimit; kDefaultListLimit when none is named.
std::int64_t resolve_list_limit(std::optional<std::int64_t> limit);

struct DraftFilter {
  std::string company_id;
  std::string status;                         // compared exactly
  std::optional<std::string> integration_id;  // none: every integration
  std::int64_t limit = kDefaultListLimit;
};

// The drafts of the filter whose integration still exists, newest stored first, as an array of
// draft objects.
Result<json::Value> list_drafts(storage::Pool& pool, const DraftFilter& filter);

// {"pending_total","pending_high","pending_medium","pending_low_or_none","auto_booked_last_7d"}:
// the company's pending drafts by confidence (NULL confidence counts only in the total), and its
// auto-booked drafts stored since the calendar day seven days before `now_sql` (SQLite's
// "%Y-%m-%d %H:%M:%S" form; stored times join date and time with "T", so the whole day counts).
Result<json::Value> count_drafts(storage::Pool& pool, std::string_view company_id, std::string_view now_sql);

// The draft object of draft `id` of the company with "payload" and "match_reasons" after it;
// none when the company has no such draft or its integration is gone.
Result<std::optional<json::Value>> get_draft(storage::Pool& pool, std::string_view company_id, std::string_view id);

// Sets a pending draft "rejected"; false when the company has no pending draft `id`.
Result<bool> reject_draft(storage::Pool& pool, std::string_view company_id, std::string_view id);

// Replaces the suggestion text and the matched ids of a pending draft where a value is given
// (COALESCE); false when the company has no pending draft `id` (nothing changes then).
Result<bool> update_draft(storage::Pool& pool, std::string_view company_id, std::string_view id,
                          const std::optional<std::string>& suggestion_json,
                          const std::optional<std::string>& matched_invoice_id,
                          const std::optional<std::string>& matched_relation_id);

// The draft object of a row with the draft columns: id, integration_id, integration_name,
// provider, external_id, event_type, match_confidence, matched_invoice_id, matched_relation_id,
// match_status, processed_at, transaction_id and suggestion (the parsed suggested_lines_json).
// A nullable column that is NULL or not text, and a suggestion that is not JSON, give null.
json::Value integration_draft_to_json(const storage::Row& row);

}  // namespace mendavor::integrations
