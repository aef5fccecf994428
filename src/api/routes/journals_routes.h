// The journals module under /api/v1/journals: booking creation and journal administration.
//
// Also the records of the journal and booking routes (both modules read and write them): the
// query and body records with their JSON forms, and the writers of posting-check findings
// (`Warning`), approval outcomes (`CreateResult`) and near-duplicate candidates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "approvals/approval_engine.h"
#include "bookings/booking_reads.h"
#include "bookings/duplicate_search.h"
#include "checks/warning.h"
#include "json/codec_fwd.h"

namespace mendavor::api {

// `force` of booking creation: exactly "true" or "false", false when absent.
struct ForceQuery {
  bool force = false;
};

// The query naming one booking (the read, PDF and delete routes under /api/v1/transactions).
struct TransactionIdQuery {
  std::optional<std::int64_t> id;
  std::optional<std::string> company_id;
};

// The query naming one journal (the journal delete route).
struct JournalIdQuery {
  std::optional<std::string> id;
  std::optional<std::string> company_id;
};

// The body of the reversal: the company (absent or null: "default"), the booking, the reason.
struct ReverseBody {
  std::optional<std::string> company_id;
  std::int64_t id = 0;
  std::optional<std::string> reason;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::ForceQuery);
MENDAVOR_JSON_RECORD(api::TransactionIdQuery);
MENDAVOR_JSON_RECORD(api::JournalIdQuery);
MENDAVOR_JSON_RECORD(api::ReverseBody);
MENDAVOR_JSON_RECORD(bookings::TransactionListQuery);

// Written only: {"check_name","severity","message_key","params":{...}} with the params in order.
template <>
struct Codec<checks::Warning> {
  static void write(Writer& writer, const checks::Warning& in);
};
// Written only: {"count":n,"hard_locked":b}.
template <>
struct Codec<approvals::CreateResult> {
  static void write(Writer& writer, const approvals::CreateResult& in);
};
// Written only: {"id","date","description","journal_id","amount"}.
template <>
struct Codec<bookings::DuplicateCandidate> {
  static void write(Writer& writer, const bookings::DuplicateCandidate& in);
};

}  // namespace mendavor::json
