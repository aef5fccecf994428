// Booking staged bank lines, one write transaction per entry.
#include "bank/book_staged.h"

#include <span>

#include <fmt/format.h>

#include "approvals/approval_engine.h"
#include "bank/staging_store.h"
#include "core/validation.h"
#include "ledger/booking_check.h"
#include "ledger/fiscal_calendar.h"
#include "posting/post_booking.h"
#include "storage/pool.h"

namespace mendavor::bank {
namespace {

bool is_receipt(const BookEntry& entry) {
  return entry.credit_debit == "Credit";
}

// The split lines, checked to add up to the bank line's amount exactly.
Result<void> add_split_lines(Transaction& booking, const BookEntry& entry, const Decimal& amount, const Date& date,
                             DebitCredit counter_side) {
  Decimal sum;
  std::int64_t line_nr = 2;
  for (std::size_t i = 0; i < entry.splits->size(); ++i) {
    const BookEntrySplit& split = (*entry.splits)[i];
    auto part = Decimal::parse_plain(split.amount);
    if (!part) {
      return fail(
          DomainError::validation(fmt::format("Invalid split[{}].amount '{}': {}", i, split.amount, part.error())));
    }
    auto added = sum.checked_add(*part);
    if (!added) {
      return fail(DomainError::validation(fmt::format(
          "Invalid split[{}].amount '{}': the sum of the splits leaves the decimal range", i, split.amount)));
    }
    sum = *added;
    booking.lines.push_back(TransactionLine{line_nr++, entry.counter_account_id, split.invoice_ref, date,
                                            fmt::format("{} (factuur {})", entry.description, split.invoice_ref), *part,
                                            counter_side, entry.relation_id, split.invoice_ref, std::nullopt});
  }
  if (sum != amount) {
    return fail(DomainError::validation(
        fmt::format("Som van splits ({}) klopt niet met bank-regel bedrag ({})", sum.to_string(), amount.to_string())));
  }
  return {};
}

// The staged lines of an entry's texts: the first under their dedup hash, and the repeats that
// name it (equal lines of one statement), each through its own index.
constexpr std::string_view kFirstStagedLine =
    "SELECT id, status, booked_transaction_id FROM bank_staging_lines WHERE company_id = ?1 AND dedup_hash = ?2 "
    "AND statement_date = ?3 AND amount = ?4 AND debit_credit = ?5 AND description = ?6";
constexpr std::string_view kUnbookedRepeat =
    "SELECT id, status, booked_transaction_id FROM bank_staging_lines WHERE company_id = ?1 AND repeat_of = ?2 "
    "AND statement_date = ?3 AND amount = ?4 AND debit_credit = ?5 AND description = ?6 AND status = 'unbooked' "
    "ORDER BY id LIMIT 1";

// The staged line an entry books: the first unbooked one of its texts; without one, the first
// staged (or none).
template <class Reader>
Result<std::optional<storage::Row>> staged_line_of(Reader& db, std::string_view company_id, const BookEntry& entry) {
  const std::string_view side = is_receipt(entry) ? "Credit" : "Debit";
  const std::string hash = staging_dedup_hash(company_id, entry.date, entry.amount, side, entry.description);
  const storage::Params texts{company_id, hash, entry.date, entry.amount, side, entry.description};
  auto first = TRY(db.fetch_optional(kFirstStagedLine, texts));
  if (first && first->lenient_text("status") == "unbooked") return first;
  auto repeat = TRY(db.fetch_optional(kUnbookedRepeat, texts));
  return repeat ? repeat : first;
}

bool is_booked(const std::optional<storage::Row>& staged) {
  return staged && staged->lenient_text("status") == "booked";
}

// The entries booked already, with the booking: the request, or a part of it, was booked before.
// An entry with staged lines is booked when they all are (the booking of the first); one without
// any, when a stored booking of its day, journal and description repeats it.
Result<std::vector<ledger::RepeatedEntry>> booked_entries(storage::Pool& pool, std::string_view company_id,
                                                          std::span<const BookEntry> entries,
                                                          std::span<const Transaction> bookings) {
  std::vector<ledger::RepeatedEntry> repeated;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto staged = TRY(staged_line_of(pool, company_id, entries[i]));
    if (is_booked(staged)) {
      repeated.push_back({i, staged->lenient_int64("booked_transaction_id").value_or(0)});
    } else if (!staged) {
      if (auto id = TRY(posting::find_repeated_booking(pool, bookings[i]))) repeated.push_back({i, *id});
    }
  }
  return repeated;
}

// One entry in one write transaction; gives whether it was booked (false: its staged lines were
// booked meanwhile by another request). With `force` an entry whose lines are booked is booked
// again, its staged line left as it is.
Result<bool> book_one(storage::Pool& pool, std::string_view company_id, const approvals::Requester& requester,
                      const BookEntry& entry, const Transaction& booking, bool force, BookedLines& booked) {
  auto db = TRY(pool.begin_immediate());
  auto staged = TRY(staged_line_of(db, company_id, entry));
  if (is_booked(staged)) {
    if (!force) return false;
    staged.reset();
  }
  const std::int64_t id = TRY(posting::write_keyed(db, booking, posting::Source::BankLine));
  if (staged) {
    TRY(db.execute(
        "UPDATE bank_staging_lines SET status = 'booked', booked_transaction_id = ?1, booked_at = datetime('now') "
        "WHERE company_id = ?2 AND id = ?3 AND status = 'unbooked'",
        {id, company_id, TRY(staged->int64("id"))}));
  }
  TRY(db.commit());

  auto posted = posting::finish(pool, id, booking, posting::Source::BankLine, requester);
  if (posted.posted_after_failure) booked.approval_failures.push_back({id, *posted.posted_after_failure});
  return true;
}

}  // namespace

Result<Transaction> booking_of_entry(std::string_view company_id, const BookRequest& request, const BookEntry& entry) {
  auto date = parse_date(entry.date);
  if (!date) return fail(DomainError::import_error("Invalid date: " + date.error()));
  auto amount = Decimal::parse_plain(entry.amount);
  if (!amount) return fail(DomainError::import_error("Invalid amount: " + amount.error()));
  const DebitCredit bank_side = is_receipt(entry) ? DebitCredit::Debit : DebitCredit::Credit;
  const DebitCredit counter_side = is_receipt(entry) ? DebitCredit::Credit : DebitCredit::Debit;

  Transaction booking;
  booking.company_id = std::string(company_id);
  booking.journal_id = request.journal_id;
  booking.description = entry.description;
  booking.fiscal_year = request.fiscal_year;  // its period is the company's calendar's (book_staged_lines)
  booking.date = *date;
  booking.lines.push_back(TransactionLine{1, request.bank_account_id, std::nullopt, *date, entry.description, *amount,
                                          bank_side, std::nullopt, std::nullopt, std::nullopt});
  if (entry.splits) {
    TRY(add_split_lines(booking, entry, *amount, *date, counter_side));
  } else {
    booking.lines.push_back(TransactionLine{2, entry.counter_account_id, entry.invoice_ref, *date, entry.description,
                                            *amount, counter_side, entry.relation_id, entry.invoice_ref, std::nullopt});
  }
  return booking;
}

Result<BookedLines> book_staged_lines(storage::Pool& pool, std::string_view company_id, const BookRequest& request,
                                      bool force, const approvals::Requester& requester) {
  // Every entry is checked before the first is booked: a statement is not left half booked for
  // an account, a period or an amount that one of its later lines gets wrong.
  std::vector<Transaction> bookings;
  bookings.reserve(request.entries.size());
  for (const BookEntry& entry : request.entries) {
    bookings.push_back(TRY(booking_of_entry(company_id, request, entry)));
    TRY(validate_transaction(bookings.back()));
    // The year is the request's: a date the company's calendar puts in another year is refused
    // by the check below, naming the date.
    bookings.back().period_number =
        TRY(ledger::booking_period_of(pool, company_id, bookings.back().date)).period_number;
  }
  auto problems = TRY(ledger::find_reference_problems(pool, company_id, bookings));
  if (!problems.empty()) {
    return fail(problems.front().error(fmt::format("entries[{}].", problems.front().booking)));
  }
  for (const Transaction& booking : bookings) TRY(ledger::check_booking(pool, booking));
  if (!force) {
    auto repeated = TRY(booked_entries(pool, company_id, request.entries, bookings));
    if (!repeated.empty()) return fail(ledger::already_booked(repeated));
  }
  BookedLines booked;
  for (std::size_t i = 0; i < bookings.size(); ++i) {
    if (TRY(book_one(pool, company_id, requester, request.entries[i], bookings[i], force, booked))) ++booked.count;
  }
  return booked;
}

}  // namespace mendavor::bank
