// Batch rows and quick bookings.
#include "bookings/simple_bookings.h"

#include <fmt/format.h>

#include "core/text_case.h"
#include "core/validation.h"
#include "ledger/fiscal_calendar.h"
#include "ledger/vat_accounts.h"
#include "posting/post_booking.h"
#include "storage/pool.h"
#include "storage/statistics.h"

namespace mendavor::bookings {
namespace {

TransactionLine make_line(std::int64_t nr, std::string account, Decimal amount, DebitCredit side,
                          std::string description, const Date& date) {
  TransactionLine line;
  line.line_nr = nr;
  line.account_id = std::move(account);
  line.amount = amount;
  line.debit_credit = side;
  line.description = std::move(description);
  line.effective_date = date;
  return line;
}

Transaction dated_booking(std::string_view company_id, std::string journal_id, std::string description,
                          const Date& date) {
  Transaction booking;
  booking.company_id = std::string(company_id);
  booking.journal_id = std::move(journal_id);
  booking.description = std::move(description);
  booking.date = date;  // its fiscal year and period are the company's calendar's, when it is stored
  return booking;
}

}  // namespace

std::optional<VatSplit> split_vat_inclusive(const Decimal& gross, std::uint8_t rate) {
  if (rate == 0) return VatSplit{Decimal(0), gross};
  auto product = gross.checked_mul(Decimal(std::int64_t{rate}));
  if (!product) return std::nullopt;
  auto quotient = product->checked_div(Decimal(std::int64_t{100} + rate));
  if (!quotient) return std::nullopt;
  Decimal vat = quotient->round_dp(2);
  auto net = gross.checked_sub(vat);
  if (!net) return std::nullopt;
  return VatSplit{vat, *net};
}

std::expected<Transaction, std::string> batch_row_to_transaction(std::string_view company_id, const BatchRow& row) {
  auto date = parse_date(row.date);
  if (!date) return std::unexpected(fmt::format("invalid date '{}': {}", row.date, date.error()));
  auto gross = Decimal::parse_plain(row.amount);
  if (!gross) return std::unexpected(fmt::format("invalid amount '{}': {}", row.amount, gross.error()));
  if (!gross->is_positive()) return std::unexpected("amount must be positive");
  if (is_blank(row.journal_id)) return std::unexpected("journal_id required");
  if (is_blank(row.expense_account_id)) return std::unexpected("expense_account_id required");
  if (is_blank(row.counter_account_id)) return std::unexpected("counter_account_id required");
  std::string kind = ascii_lower(row.kind.value_or("purchase"));
  bool sale = kind == "sales" || kind == "verkoop";
  std::uint8_t rate = row.vat_rate.value_or(0);
  if (rate > 0 && (!row.vat_account_id || is_blank(*row.vat_account_id))) {
    return std::unexpected("vat_account_id required when vat_rate is set");
  }
  auto split = split_vat_inclusive(*gross, rate);
  if (!split) return std::unexpected("amount out of range");

  Transaction booking = dated_booking(company_id, row.journal_id, row.description, *date);
  DebitCredit cost_side = sale ? DebitCredit::Credit : DebitCredit::Debit;
  DebitCredit counter_side = sale ? DebitCredit::Debit : DebitCredit::Credit;
  TransactionLine cost = make_line(1, row.expense_account_id, split->net, cost_side, row.description, *date);
  cost.doc_ref = row.invoice_ref;
  booking.lines.push_back(std::move(cost));
  if (rate > 0) {
    booking.lines.push_back(make_line(2, std::string(trim_white_space(*row.vat_account_id)), split->vat, cost_side,
                                      fmt::format("BTW {}%", rate), *date));
  }
  TransactionLine counter = make_line(static_cast<std::int64_t>(booking.lines.size()) + 1, row.counter_account_id,
                                      *gross, counter_side, row.description, *date);
  counter.doc_ref = row.invoice_ref;
  booking.lines.push_back(std::move(counter));
  for (auto& line : booking.lines) {
    line.relation_id = row.relation_id;
    line.invoice_ref = row.invoice_ref;
  }
  return booking;
}

Result<std::vector<BatchRowResult>> book_batch(const ledger::Books& storage, std::string_view company_id,
                                               std::span<const BatchRow> rows, bool force,
                                               const approvals::Requester& requester) {
  std::vector<BatchRowResult> results;
  std::vector<Transaction> bookings;  // of the rows that read, in row order
  std::vector<std::size_t> booking_rows;
  results.reserve(rows.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    BatchRowResult& result = results.emplace_back(BatchRowResult{.index = index});
    auto booking = batch_row_to_transaction(company_id, rows[index]);
    if (!booking) {
      result.error = std::move(booking).error();
    } else if (auto labelled = ledger::label_by_date(storage.pool(), *booking); !labelled) {
      result.error = labelled.error().message();
    } else {
      bookings.push_back(std::move(*booking));
      booking_rows.push_back(index);
    }
  }
  if (!force) TRY(posting::refuse_repeated_entries(storage.pool(), bookings, booking_rows));
  for (std::size_t i = 0; i < bookings.size(); ++i) {
    BatchRowResult& result = results[booking_rows[i]];
    auto outcome = posting::post_booking(storage, bookings[i], posting::Source::JournalBatch, force, requester);
    if (!outcome) {
      result.error = outcome.error().message();
    } else {
      const auto& posted = std::get<posting::Posted>(*outcome);  // the batch was searched for repeats above
      result.posted_after_failure = posted.posted_after_failure;
      result.id = posted.id;
      result.date = format_date(bookings[i].date);
    }
  }
  if (!rows.empty()) storage::refresh_statistics(storage.pool(), storage::kBookingTables);
  return results;
}

Result<void> check_quick_kind(std::string_view kind) {
  if (kind != "income" && kind != "expense") return fail(DomainError::validation("error.quickbook.invalid_kind"));
  return {};
}

Result<std::string> find_quick_vat_account(storage::Pool& pool, std::string_view company_id, bool expense,
                                           std::uint8_t rate, std::string_view date) {
  const Decimal percent(std::int64_t{rate});
  const ledger::VatSide side = expense ? ledger::VatSide::Claim : ledger::VatSide::Pay;
  if (auto account = TRY(ledger::find_vat_account(pool, company_id, side, percent, date))) return *account;
  // Booking the gross on the category would hide the VAT from the return: the user is told what
  // the books lack instead.
  auto code = TRY(ledger::find_vat_code_of_rate(pool, company_id, percent, date));
  if (!code) return fail(DomainError::validation(fmt::format("error.quickbook.no_vat_code|rate={}", rate)));
  return fail(DomainError::validation(fmt::format("error.quickbook.no_vat_account|rate={}&vat_code={}&column={}", rate,
                                                  *code, expense ? "to_claim_account_id" : "to_pay_account_id")));
}

Result<QuickOutcome> quick_book(const ledger::Books& storage, std::string_view company_id, const QuickBooking& request,
                                bool force, const approvals::Requester& requester) {
  TRY(check_quick_kind(request.kind));
  bool expense = request.kind == "expense";
  auto gross = Decimal::parse_plain(request.amount_inc_vat);
  if (!gross) return fail(DomainError::validation("error.quickbook.invalid_amount"));
  if (!gross->is_positive()) return fail(DomainError::validation("error.quickbook.amount_zero"));
  if (request.vat_rate > 30) return fail(DomainError::validation("error.quickbook.vat_rate_too_high"));
  auto date = parse_date(request.date);
  if (!date) return fail(DomainError::validation("error.quickbook.invalid_date"));
  auto split = split_vat_inclusive(*gross, request.vat_rate);
  // Beyond any real amount: refused like an unreadable one rather than ending the request.
  if (!split) return fail(DomainError::validation("error.quickbook.invalid_amount"));

  std::optional<std::string> vat_account;
  if (split->vat.is_positive()) {
    vat_account = TRY(find_quick_vat_account(storage.pool(), company_id, expense, request.vat_rate, request.date));
  }
  std::string description = request.description.value_or(expense ? "Uitgave" : "Inkomst");
  Transaction booking = dated_booking(company_id, expense ? "INKOOP" : "VERKOOP", description, *date);
  auto add = [&](const std::string& account, const Decimal& amount, DebitCredit side) {
    booking.lines.push_back(
        make_line(static_cast<std::int64_t>(booking.lines.size()) + 1, account, amount, side, description, *date));
    booking.lines.back().relation_id = request.relation_id;
  };
  // Without a VAT account there is no VAT (a VAT amount without one was refused): net and gross agree.
  const Decimal& category_amount = vat_account ? split->net : *gross;
  if (expense) {
    add(request.category_account_id, category_amount, DebitCredit::Debit);
    if (vat_account) add(*vat_account, split->vat, DebitCredit::Debit);
    add(request.payment_account_id, *gross, DebitCredit::Credit);
  } else {
    add(request.payment_account_id, *gross, DebitCredit::Debit);
    add(request.category_account_id, category_amount, DebitCredit::Credit);
    if (vat_account) add(*vat_account, split->vat, DebitCredit::Credit);
  }
  TRY(ledger::label_by_date(storage.pool(), booking));
  auto outcome = TRY(posting::post_booking(storage, booking, posting::Source::QuickBooking, force, requester));
  if (auto* warning = std::get_if<DuplicateWarning>(&outcome)) return std::move(*warning);
  const auto& posted = std::get<posting::Posted>(outcome);
  return QuickBooked{posted.id, split->vat, split->net, std::move(vat_account), posted.posted_after_failure};
}

}  // namespace mendavor::bookings
