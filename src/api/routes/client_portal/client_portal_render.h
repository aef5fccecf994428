// The answers of the client portal's routes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "collaboration/portal_store.h"
#include "core/decimal.h"

namespace mendavor::api::client_portal_render {

// GET /dashboard: the four counts and "recent_transactions".
std::string dashboard_json(const collaboration::client_portal::DashboardCounts& counts,
                           const std::vector<collaboration::client_portal::PortalBooking>& latest);

// GET /transactions: {items, total, page, per_page}; each row with "debit_total", the sum of its
// Debit lines from `debit_totals` (0 for a booking without an entry there).
std::string transactions_json(const std::vector<collaboration::client_portal::PortalBooking>& items,
                              const std::unordered_map<std::int64_t, Decimal>& debit_totals, std::int64_t total,
                              std::uint32_t page, std::uint32_t per_page);

// POST /transactions/{id}/toggle-private: {"status":"ok","id","is_private"}.
std::string private_mark_json(std::int64_t id, bool is_private);

// One stored file of an upload, as the answer lists it.
struct UploadedFile {
  std::int64_t message_id;
  std::string filename;
  std::size_t bytes;
};

// POST /upload: {"status":"uploaded","files":[{"message_id","filename","bytes"}...]}.
std::string uploaded_json(const std::vector<UploadedFile>& files);

}  // namespace mendavor::api::client_portal_render
