// Importing ready-made bookings given in a plain debit/credit form: every entry is checked first
// (dates, amounts, balance, the existence of every account) and nothing is stored while any
// problem remains; a clean request is then booked entry by entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "approvals/approval_engine.h"
#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"

namespace mendavor::bookings {

struct ImportLine {
  std::string account_id;
  std::optional<std::string> debit;
  std::optional<std::string> credit;
  std::optional<std::string> description;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
};

struct ImportEntry {
  std::optional<std::string> journal_id;
  std::string date;
  std::string description;
  std::vector<ImportLine> lines;
};

// One problem: the entry, the line when it concerns one, and an English message.
struct ImportError {
  std::size_t entry_index = 0;
  std::optional<std::size_t> line_index;
  std::string message;
  friend bool operator==(const ImportError&, const ImportError&) = default;
};

struct ImportOutcome {
  enum class Status { ValidationError, Created, PartialSuccess };
  Status status = Status::ValidationError;
  std::vector<std::int64_t> ids;  // stored bookings, in entry order
  std::vector<ImportError> errors;
  // The stored bookings on which the approval engine failed, in entry order.
  std::vector<approvals::EngineFailure> approval_failures;
};

// Imports `entries` into `company_id` (checked by the caller). ValidationError: nothing stored,
// the problems in entry and line order, then the unknown accounts. Otherwise each booking goes
// the posting road (posting::post_booking, source EntryImport: the check, the write and the approval rules); a
// refused booking is an error of its entry (PartialSuccess) and never undoes the others. Unless `force`, a clean
// request of which an entry is booked already books nothing (posting::refuse_repeated_entries: 409 naming the
// entries), so that an import sent twice books once. Failure, nothing stored: that refusal; Storage when the account
// check cannot run.
Result<ImportOutcome> import_entries(const ledger::Books& storage, std::string_view company_id,
                                     std::span<const ImportEntry> entries, bool force,
                                     const approvals::Requester& requester);

}  // namespace mendavor::bookings
