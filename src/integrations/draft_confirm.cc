// Confirming a draft into a booking.
#include "integrations/draft_confirm.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.h"
#include "fiscal/booking_period.h"
#include "posting/post_booking.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

constexpr std::string_view kNotPending = "draft not in pending_review state";

struct Draft {
  std::string integration_id;
  SuggestedBooking suggestion;
};

// Steps before anything is written: the draft, its state and its suggestion.
IntegrationResult<Draft> read_draft(storage::Pool& pool, std::string_view company_id, std::string_view draft_id) {
  auto row = pool.fetch_optional(
      "SELECT integration_id, suggested_lines_json, match_status FROM integration_events WHERE id = ?1 AND "
      "company_id = ?2",
      {draft_id, company_id});
  if (!row) return fail(IntegrationError::from_storage(row.error()));
  if (!*row) return fail(IntegrationError::not_found(std::string(draft_id)));
  if ((*row)->lenient_text("match_status") != "pending_review")
    return fail(IntegrationError::config(std::string(kNotPending)));
  auto integration_id = (*row)->text("integration_id");
  if (!integration_id) return fail(IntegrationError::from_storage(integration_id.error()));
  auto suggestion = require_suggestion(read_stored_suggestion((*row)->lenient_text("suggested_lines_json")));
  if (!suggestion) return fail(std::move(suggestion).error());
  if (!suggestion->issues.empty()) {
    return fail(IntegrationError::config(
        fmt::format("suggestion has unresolved issues: {}", fmt::join(suggestion->issues, ", "))));
  }
  return Draft{std::move(*integration_id), std::move(*suggestion)};
}

IntegrationResult<std::string> choose_journal(storage::Pool& pool, std::string_view company_id,
                                              std::string_view integration_id,
                                              const std::optional<std::string>& journal_override) {
  if (journal_override) return *journal_override;
  auto row = pool.fetch_optional("SELECT sync_journal_id FROM integrations WHERE id = ?1 AND company_id = ?2",
                                 {integration_id, company_id});
  if (!row) return fail(IntegrationError::from_storage(row.error()));
  if (!*row) return fail(IntegrationError::config("no journal configured"));
  auto journal = (*row)->optional_text("sync_journal_id");
  if (!journal) return fail(IntegrationError::from_storage(journal.error()));
  if (!*journal) return fail(IntegrationError::config("no journal configured"));
  return std::move(**journal);
}

IntegrationResult<Transaction> build_booking(std::string_view company_id, std::string journal_id,
                                             const SuggestedBooking& suggestion) {
  auto date = parse_date(suggestion.date, "%Y-%m-%d");
  if (!date) return fail(IntegrationError::config("invalid date " + suggestion.date));
  Transaction booking;
  booking.company_id = std::string(company_id);
  booking.journal_id = std::move(journal_id);
  booking.description = suggestion.description;
  booking.date = *date;  // its fiscal year and period are set when it is booked (book_and_mark)
  for (std::size_t i = 0; i < suggestion.lines.size(); ++i) {
    auto line = to_journal_line(static_cast<std::int64_t>(i) + 1, suggestion.lines[i], *date);
    if (!line) return fail(std::move(line).error());
    booking.lines.push_back(std::move(*line));
  }
  return booking;
}

// The booking and the draft's status in one commit; the status only while the draft still waits.
IntegrationResult<std::int64_t> book_and_mark(storage::Pool& pool, Transaction& booking, std::string_view draft_id,
                                              std::string_view status) {
  auto db = pool.begin_immediate();
  if (!db) return fail(map_journal_error(db.error()));
  // The company's own fiscal period holding the date, so a year that starts in April books March
  // in the year before; where it keeps no periods, the period its start month gives.
  auto period = fiscal::booking_period_of(*db, booking.company_id, booking.date);
  if (!period) return fail(map_journal_error(period.error()));
  booking.fiscal_year = period->fiscal_year;
  booking.period_number = period->period_number;
  auto id = posting::write_keyed(*db, booking, posting::Source::DraftConfirmation);
  if (!id) return fail(map_journal_error(id.error()));
  auto marked = db->execute(
      "UPDATE integration_events SET match_status = ?1, transaction_id = ?2 WHERE id = ?3 AND company_id = ?4 "
      "AND match_status = 'pending_review'",
      {status, std::to_string(*id), draft_id, booking.company_id});
  if (!marked) return fail(IntegrationError::from_storage(marked.error()));
  // Another confirm booked the draft after it was read: abandoning `db` undoes this booking.
  if (*marked == 0) return fail(IntegrationError::config(std::string(kNotPending)));
  if (auto committed = db->commit(); !committed) return fail(IntegrationError::from_storage(committed.error()));
  return *id;
}

}  // namespace

std::optional<SuggestedBooking> read_stored_suggestion(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_suggested_booking(*text);
}

IntegrationResult<SuggestedBooking> require_suggestion(std::optional<SuggestedBooking> suggestion) {
  if (!suggestion) return fail(IntegrationError::config("no valid booking suggestion"));
  return std::move(*suggestion);
}

IntegrationResult<TransactionLine> to_journal_line(std::int64_t line_nr, const SuggestedLine& line, const Date& date) {
  TransactionLine out;
  if (line.debit.is_positive()) {
    out.amount = line.debit;
    out.debit_credit = DebitCredit::Debit;
  } else if (line.credit.is_positive()) {
    out.amount = line.credit;
    out.debit_credit = DebitCredit::Credit;
  } else {
    return fail(IntegrationError::config("zero-amount line"));
  }
  out.line_nr = line_nr;
  out.account_id = line.account_id;
  out.description = line.description;
  out.relation_id = line.relation_id;
  out.doc_ref = line.matched_transaction_id;
  out.invoice_ref = line.matched_transaction_id;
  out.effective_date = date;
  return out;
}

IntegrationError map_journal_error(const DomainError& error) {
  log::warn("confirm_draft journal error: {}", error.message());
  switch (error.kind()) {
    case DomainError::Kind::Validation: return IntegrationError::config(error.text());
    case DomainError::Kind::PeriodClosed: return IntegrationError::config("period closed");
    case DomainError::Kind::NotBalanced: return IntegrationError::config("transaction not balanced");
    default: return IntegrationError::storage(error.message());
  }
}

IntegrationResult<ConfirmOutcome> confirm_draft(const ledger::Books& storage, std::string_view company_id,
                                                std::string_view draft_id,
                                                const std::optional<std::string>& journal_override, bool auto_booked,
                                                const approvals::Requester& requester) {
  storage::Pool& pool = storage.pool();
  auto draft = read_draft(pool, company_id, draft_id);
  if (!draft) return fail(std::move(draft).error());
  auto journal = choose_journal(pool, company_id, draft->integration_id, journal_override);
  if (!journal) return fail(std::move(journal).error());
  auto booking = build_booking(company_id, std::move(*journal), draft->suggestion);
  if (!booking) return fail(std::move(booking).error());
  auto id = book_and_mark(pool, *booking, draft_id, auto_booked ? "auto_booked" : "confirmed");
  if (!id) return fail(std::move(id).error());

  // The rules run on the stored booking like on any new one; a failing engine holds the booking
  // itself (or the outcome says it stays posted), and the draft stays booked.
  auto posted = posting::finish(pool, *id, *booking, posting::Source::DraftConfirmation, requester);
  return ConfirmOutcome{std::string(draft_id), *id, posted.posted_after_failure};
}

}  // namespace mendavor::integrations
