// The entry import.
#include "bookings/entry_import.h"

#include <fmt/format.h>

#include "core/validation.h"
#include "ledger/booking_check.h"
#include "ledger/fiscal_calendar.h"
#include "posting/post_booking.h"
#include "storage/pool.h"
#include "storage/statistics.h"

namespace mendavor::bookings {
namespace {

// Turns debit/credit entries into bookings and posts them, in two phases. First read_entry checks
// every entry by itself, and the ones that pass are checked together for reference problems; one
// error from either step ends the import with nothing stored. Then the bookings are labelled from
// their dates, searched for repeats unless forced, and posted one at a time, where a refusal
// affects only its own entry. Problems of both phases collect in the same error list, located by
// the entry's index in the request.
struct KeptBooking {
  // Entries that fail are not kept, so positions shift: with entry 1 refused, entry 2 sits at
  // position 1 here but must still be reported as 2.
  std::size_t entry_index = 0;
  Transaction booking;
};

// The booking of one entry, or its problems appended to `errors`.
std::optional<Transaction> read_entry(std::string_view company_id, const ImportEntry& entry, std::size_t e,
                                      std::vector<ImportError>& errors) {
  auto date = parse_date(entry.date);
  if (!date) {
    errors.push_back({e, std::nullopt, fmt::format("invalid date '{}': {}", entry.date, date.error())});
    return std::nullopt;
  }
  if (entry.lines.empty()) {
    errors.push_back({e, std::nullopt, "entry has no lines"});
    return std::nullopt;
  }
  Transaction booking;
  booking.company_id = std::string(company_id);
  booking.journal_id = entry.journal_id && !is_blank(*entry.journal_id) ? *entry.journal_id : "MEMO";
  booking.description = entry.description;
  booking.date = *date;  // its fiscal year and period are the company's calendar's, when it is stored

  Decimal debit_total;
  Decimal credit_total;
  // A bad line does not end the loop, so one request reports the problems of all its lines.
  bool line_failed = false;
  for (std::size_t l = 0; l < entry.lines.size(); ++l) {
    const ImportLine& in = entry.lines[l];
    auto line_error = [&](std::string message) {
      errors.push_back({e, l, std::move(message)});
      line_failed = true;
    };
    if (is_blank(in.account_id)) {
      line_error("account_id required");
      continue;
    }
    // An absent side counts as zero, so a line with only a debit of 50 passes the test for exactly
    // one positive side.
    std::string debit_text = in.debit.value_or("0");
    auto debit = Decimal::parse_plain(debit_text);
    if (!debit) {
      line_error(fmt::format("invalid debit '{}': {}", debit_text, debit.error()));
      continue;
    }
    std::string credit_text = in.credit.value_or("0");
    auto credit = Decimal::parse_plain(credit_text);
    if (!credit) {
      line_error(fmt::format("invalid credit '{}': {}", credit_text, credit.error()));
      continue;
    }
    // Equal answers mean both sides are positive (50 and 50) or neither is (0 and 0).
    if (debit->is_positive() == credit->is_positive()) {
      line_error("exactly one of debit/credit must be positive");
      continue;
    }
    bool is_debit = debit->is_positive();
    const Decimal& amount = is_debit ? *debit : *credit;
    // An amount that rounding would change is refused instead of being rounded silently, which
    // could unbalance the entry.
    if (amount.round_dp(ledger::kBaseCurrencyDecimals) != amount) {
      line_error(
          fmt::format("amount '{}' has more than {} decimals", amount.to_string(), ledger::kBaseCurrencyDecimals));
      continue;
    }
    Decimal& total = is_debit ? debit_total : credit_total;
    auto sum = total.checked_add(amount);
    if (!sum) {
      line_error("amount out of range");
      continue;
    }
    total = *sum;
    TransactionLine line;
    // Stored line numbers start at 1, while the line index in an error starts at 0.
    line.line_nr = static_cast<std::int64_t>(l) + 1;
    line.account_id = std::string(trim_white_space(in.account_id));
    line.effective_date = *date;
    line.description = in.description && !is_blank(*in.description) ? *in.description : entry.description;
    line.amount = amount;
    line.debit_credit = is_debit ? DebitCredit::Debit : DebitCredit::Credit;
    line.relation_id = in.relation_id;
    line.invoice_ref = in.invoice_ref;
    booking.lines.push_back(std::move(line));
  }
  // The totals lack the failed lines, so a balance check now would report a misleading difference.
  if (line_failed) return std::nullopt;
  if (debit_total != credit_total) {
    errors.push_back({e, std::nullopt,
                      fmt::format("entry does not balance: debit {} ≠ credit {}", debit_total.to_string(),
                                  credit_total.to_string())});
    return std::nullopt;
  }
  return booking;
}

}  // namespace

Result<ImportOutcome> import_entries(const ledger::Books& storage, std::string_view company_id,
                                     std::span<const ImportEntry> entries, bool force,
                                     const approvals::Requester& requester) {
  ImportOutcome outcome;
  if (entries.empty()) {
    // There is no entry to point at, so index 0 stands in; the status keeps its initial
    // ValidationError.
    outcome.errors.push_back({0, std::nullopt, "no entries provided"});
    return outcome;
  }
  std::vector<KeptBooking> kept;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (auto booking = read_entry(company_id, entries[e], e, outcome.errors)) kept.push_back({e, std::move(*booking)});
  }

  if (!kept.empty()) {
    std::vector<Transaction> bookings;
    bookings.reserve(kept.size());
    for (const auto& k : kept) bookings.push_back(k.booking);
    auto problems = TRY(ledger::find_reference_problems(storage.pool(), company_id, bookings));
    for (const auto& problem : problems) {
      // The checker counts positions in the list it was given; kept translates them back to the
      // request's indexes.
      outcome.errors.push_back({kept[problem.booking].entry_index, problem.line, problem.message});
    }
  }
  if (!outcome.errors.empty()) return outcome;

  for (auto& k : kept) TRY(ledger::label_by_date(storage.pool(), k.booking));
  if (!force) {
    // Copied afresh after the labelling, so these bookings carry the labels that the list above
    // lacked.
    std::vector<Transaction> bookings;
    std::vector<std::size_t> entry_indexes;
    for (const auto& k : kept) {
      bookings.push_back(k.booking);
      entry_indexes.push_back(k.entry_index);
    }
    TRY(posting::refuse_repeated_entries(storage.pool(), bookings, entry_indexes));
  }
  for (auto& k : kept) {
    auto booked = posting::post_booking(storage, k.booking, posting::Source::EntryImport, force, requester);
    if (!booked) {
      outcome.errors.push_back({k.entry_index, std::nullopt, booked.error().message()});
      // Earlier bookings stay stored and later ones are still tried.
      continue;
    }
    const auto& posted = std::get<posting::Posted>(*booked);  // the request was searched for repeats above
    if (posted.posted_after_failure) outcome.approval_failures.push_back({posted.id, *posted.posted_after_failure});
    outcome.ids.push_back(posted.id);
  }
  // PartialSuccess also covers the case in which every booking was refused and ids is empty.
  outcome.status = outcome.errors.empty() ? ImportOutcome::Status::Created : ImportOutcome::Status::PartialSuccess;
  if (!outcome.ids.empty()) storage::refresh_statistics(storage.pool(), storage::kBookingTables);
  return outcome;
}

}  // namespace mendavor::bookings
