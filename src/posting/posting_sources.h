// The sources of bookings and, for each, which steps of the posting road it takes and how it
// answers a booking that repeats a stored one: a difference between two sources is a row of
// kSources, never a function of its own.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "ledger/booking_check.h"

namespace mendavor::posting {

enum class Source {
  Journal,            // POST /journals/book (and the opening balance its proposal books)
  JournalBatch,       // POST /journals/book-batch
  EntryImport,        // POST /journals/import-entries
  QuickBooking,       // POST /transactions/quick-book
  BankLine,           // POST /bank/book
  Template,           // POST /templates/run-one
  RecurringTemplate,  // POST /templates/run-recurring and the background run of due templates
  Reversal,           // POST /transactions/reverse
  DraftConfirmation,  // a confirmed (or automatically booked) integration draft
  Revaluation,        // POST /currency/revalue/apply
  Depreciation,       // the year's depreciation of the fixed assets
  Capital,            // a stakeholder's opening capital corrected, the year's inventory mutation
  YearClose,          // the year-end close's result and opening bookings
  MarginPurchase,     // a margin good bought, booked with it
  MarginSale,         // a margin good sold
};

// How a source answers a request whose booking repeats a stored one (unless forced).
enum class RepeatAnswer {
  // One booking: nothing is booked and the answer names the near-duplicates (the road's write
  // searches for them); force=true books. The capital corrections answer so too: a target balance
  // reached answers "no-op" before anything is written, but a given mutation, or a correction
  // against the partner's own current account, leaves no balance that says it is booked.
  Warning,
  // Many bookings: the whole request is refused (409) naming the entries booked already, before
  // the first is written (refuse_repeated_entries); force=true books them.
  RefuseRequest,
  // What the booking is made from says it is booked already, in the write transaction: a staged
  // bank line (409 naming the entries), a draft no longer pending, a reversed booking, a period's
  // kept revaluation deltas, a year's depreciation or close, a due date moved on, a good sold. A
  // repeat books nothing.
  OriginKey,
};

struct SourceSteps {
  Source source;
  std::string_view name;
  // Foreign-currency amounts are converted into the base currency before the check.
  bool base_currency = false;
  RepeatAnswer repeat = RepeatAnswer::Warning;
  // The posting checks (the company's switches) run on the stored booking and their findings are
  // part of the answer.
  bool posting_checks = false;
  // The approval rules run on the stored booking (approvals::approve_new_booking): the sources a
  // user books by hand. The bookings the system derives from the books or a schedule (a close, a
  // depreciation, a revaluation, a capital correction, a recurring run, a sale of a registered
  // good) are not put to them.
  bool approval = false;
  // The shared check's own exceptions (the year-end close books into the periods it closes).
  ledger::BookingRules rules = {};
};

namespace source_rows {
using enum Source;
using enum RepeatAnswer;

// clang-format off
inline constexpr std::array kSources = {
    //          source             name                  base   repeat         checks approval rules
    SourceSteps{Journal,           "journal",            true,  Warning,       true,  true,  {}},
    SourceSteps{JournalBatch,      "journal batch",      false, RefuseRequest, false, true,  {}},
    SourceSteps{EntryImport,       "entry import",       false, RefuseRequest, false, true,  {}},
    SourceSteps{QuickBooking,      "quick booking",      false, Warning,       false, true,  {}},
    SourceSteps{BankLine,          "bank line",          false, OriginKey,     false, true,  {}},
    SourceSteps{Template,          "template",           false, Warning,       false, true,  {}},
    SourceSteps{RecurringTemplate, "recurring template", false, OriginKey,     false, false, {}},
    SourceSteps{Reversal,          "reversal",           false, OriginKey,     false, true,  {}},
    SourceSteps{DraftConfirmation, "integration draft",  false, OriginKey,     false, true,  {}},
    SourceSteps{Revaluation,       "revaluation",        false, OriginKey,     false, false, {}},
    SourceSteps{Depreciation,      "depreciation",       false, OriginKey,     false, false, {}},
    SourceSteps{Capital,           "capital",            false, Warning,       false, false, {}},
    SourceSteps{YearClose,         "year-end close",     false, OriginKey,     false, false, {.into_closed_period = true}},
    SourceSteps{MarginPurchase,    "margin purchase",    false, Warning,       false, true,  {}},
    SourceSteps{MarginSale,        "margin sale",        false, OriginKey,     false, false, {}},
};
// clang-format on
}  // namespace source_rows
using source_rows::kSources;

constexpr bool rows_follow_the_sources() {
  for (std::size_t i = 0; i < kSources.size(); ++i) {
    if (kSources[i].source != static_cast<Source>(i)) return false;
  }
  return kSources.size() == static_cast<std::size_t>(Source::MarginSale) + 1;
}
static_assert(rows_follow_the_sources(), "kSources holds one row per Source, in declaration order");

// The row of `source`.
constexpr const SourceSteps& steps_of(Source source) {
  return kSources[static_cast<std::size_t>(source)];
}

}  // namespace mendavor::posting
