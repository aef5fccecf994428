// The handlers that change stored bookings and book many or simple ones, mounted by rows of the
// route tables in journals_routes.cc (batch, import) and transactions_routes.cc (update, delete,
// review, bulk, quick booking), with the request records they read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/reply.h"
#include "bookings/entry_import.h"
#include "bookings/simple_bookings.h"
#include "json/codec_fwd.h"

namespace mendavor::api {

class RequestContext;

// PUT /api/v1/transactions/update: {"status":"updated","approval":{...}|null}.
Reply update_booking(RequestContext& ctx);
// DELETE /api/v1/transactions/delete?company_id=&id=: {"status":"deleted"}.
Reply delete_booking(RequestContext& ctx);
// POST /api/v1/transactions/review: {"status":"ok","review_status":...}.
Reply review_transaction(RequestContext& ctx);
// POST /api/v1/transactions/bulk: per-id outcomes.
Reply bulk_transactions(RequestContext& ctx);
// POST /api/v1/transactions/quick-book: {"status":"created","id","vat_amount","net_amount","vat_account_used"}.
Reply quick_book(RequestContext& ctx);
// POST /api/v1/journals/book-batch: {"status":"done","total","success","failed","items"}.
Reply book_batch(RequestContext& ctx);
// POST /api/v1/journals/import-entries: "validation_error", "created" or "partial_success".
Reply import_entries(RequestContext& ctx);

namespace changes {

struct ReviewBody {
  std::optional<std::string> company_id;
  std::int64_t id = 0;
  std::string status;
  std::optional<std::string> note;
};

struct BulkBody {
  std::optional<std::string> company_id;
  std::vector<std::int64_t> ids;
  std::string action;
  std::optional<std::string> note;
};

// The quick booking's fields beside the company's, in one object.
struct QuickBookBody {
  std::optional<std::string> company_id;
  bookings::QuickBooking booking;
};

struct BatchBody {
  std::optional<std::string> company_id;
  std::vector<bookings::BatchRow> items;
};

struct ImportEntriesBody {
  std::optional<std::string> company_id;
  std::vector<bookings::ImportEntry> entries;
};

}  // namespace changes
}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::changes::ReviewBody);
MENDAVOR_JSON_RECORD(api::changes::BulkBody);
MENDAVOR_JSON_RECORD(api::changes::QuickBookBody);
MENDAVOR_JSON_RECORD(bookings::BatchRow);
MENDAVOR_JSON_RECORD(api::changes::BatchBody);
MENDAVOR_JSON_RECORD(bookings::ImportLine);
MENDAVOR_JSON_RECORD(bookings::ImportEntry);
MENDAVOR_JSON_RECORD(api::changes::ImportEntriesBody);

}  // namespace mendavor::json
