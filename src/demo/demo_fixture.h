// The demo company: a fixed set of accounts, journals, relations, bookings dated in the current
// year and one monthly recurring template, written into one company on request (POST
// /api/v1/demo/seed). Nothing else in the program calls these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"

namespace mendavor::demo {

// The rows one call inserted (rows that were already there are not counted).
struct DemoSeedCounts {
  std::uint32_t accounts = 0;
  std::uint32_t journals = 0;
  std::uint32_t relations = 0;
  std::uint32_t transactions = 0;
  std::uint32_t templates = 0;

  friend bool operator==(const DemoSeedCounts&, const DemoSeedCounts&) = default;
};

// One line of a fixture booking.
struct DemoLine {
  std::string_view account_id;
  std::string_view amount;
  std::optional<std::string_view> relation_id;
  DebitCredit side = DebitCredit::Debit;
  std::optional<std::string_view> invoice_ref;  // also the line's doc_ref
};

// Fills `company_id` with the demo data. With `wipe_existing` the company's booking lines,
// bookings, booking templates, relations, journals and ledger accounts are deleted first, all in
// one database transaction: a failing delete leaves every row where it was.
//
// Then, one step after the other, each committing by itself: the company row (an existing one
// keeps its name); the accounts, journals and relations that the company does not have yet; all
// nine bookings, numbered by the company's booking counter, once per company (the setting
// "demo_seeded_at" marks them made; a wipe makes them again); and the template "tpl-saas-parisian" unless a template
// with that id exists in any company (the id is the table's key).
//
// Failure: the first error ends the run (Storage for the company, template and wipe statements;
// store errors unchanged); rows already written stay. Thread-safe; two calls may interleave.
Result<DemoSeedCounts> seed_demo_company(const ledger::Books& storage, std::string_view company_id, bool wipe_existing);

// Stores one fixture booking dated year-month-day (in the company's fiscal year and period of that
// day, ledger::booking_period_of; no currency) with its lines numbered from 1, each carrying the
// booking's description and date. Amounts that are no decimal count as zero. The store gives it the
// company's next number, which is returned. Failure: Validation "invalid demo date {y}-{m}-{d}" for
// a day that does not exist; the store's error unchanged.
Result<std::int64_t> insert_demo_transaction(const ledger::Books& storage, std::string_view company_id,
                                             std::string_view journal_id, std::string_view description,
                                             std::span<const DemoLine> lines, std::int32_t year, unsigned month,
                                             unsigned day);

}  // namespace mendavor::demo
