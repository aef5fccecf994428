// Template lines into a checked booking, written inside the caller's transaction.
#include "templates/book_template.h"

#include <fmt/format.h>

#include "core/records.h"
#include "core/validation.h"
#include "core/value_checks.h"
#include "ledger/fiscal_calendar.h"
#include "posting/post_booking.h"
#include "templates/template_lines.h"

namespace mendavor::templates {
namespace {

Result<TransactionLine> booking_line(const TemplateLine& line, std::size_t position, std::string_view template_id,
                                     const Date& date) {
  TransactionLine out;
  // Only the exact names: a template saved with "debit" must not book on a guessed side.
  if (line.debit_credit == "Debit") {
    out.debit_credit = DebitCredit::Debit;
  } else if (line.debit_credit == "Credit") {
    out.debit_credit = DebitCredit::Credit;
  } else {
    return fail(DomainError::validation(
        fmt::format("invalid debit_credit '{}' in template {}", line.debit_credit, template_id)));
  }
  auto amount = Decimal::parse(line.amount.value_or("0"));
  if (!amount) {
    return fail(DomainError::validation(fmt::format("invalid amount in template {}: {}", template_id, amount.error())));
  }
  out.line_nr = static_cast<std::int64_t>(position + 1);
  out.account_id = line.account_id;
  out.description = line.description;
  out.amount = *amount;
  out.relation_id = line.relation_id;
  out.effective_date = date;
  return out;
}

Result<Transaction> build_booking(std::string_view company_id, std::string_view template_id,
                                  std::string_view journal_id, std::string_view lines_text, const Date& date) {
  auto lines = parse_template_lines(lines_text);
  if (!lines) return fail(DomainError::storage(fmt::format("template lines invalid: {}", lines.error().describe())));
  Transaction booking;
  booking.company_id = std::string(company_id);
  booking.journal_id = std::string(journal_id);
  booking.description = fmt::format("Vaste boeking — {}", template_id);
  booking.date = date;  // its fiscal year and period are the company's calendar's (label_by_date)
  booking.lines.reserve(lines->size());
  for (std::size_t i = 0; i < lines->size(); ++i) {
    booking.lines.push_back(TRY(booking_line((*lines)[i], i, template_id, date)));
  }
  return booking;
}

}  // namespace

Result<void> check_template_lines(const std::vector<TemplateLine>& lines) {
  // A template without lines books nothing; it only ties a bank line's IBAN or name to a relation.
  if (lines.empty()) return {};
  Transaction booking;
  booking.lines.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TemplateLine& line = lines[i];
    TransactionLine out;
    TRY(require_one_of(fmt::format("lines[{}].debit_credit", i), line.debit_credit, {"Debit", "Credit"}));
    out.debit_credit = line.debit_credit == "Debit" ? DebitCredit::Debit : DebitCredit::Credit;
    out.amount = TRY(require_decimal(fmt::format("lines[{}].amount", i), line.amount.value_or("0")));
    out.line_nr = static_cast<std::int64_t>(i + 1);
    out.account_id = line.account_id;
    booking.lines.push_back(std::move(out));
  }
  return validate_transaction(booking);
}

Result<std::variant<posting::DuplicateWarning, std::int64_t>> book_template(
    storage::DbTransaction& db, std::string_view company_id, std::string_view template_id, std::string_view journal_id,
    std::string_view lines_text, const Date& date, posting::Source source, bool force) {
  Transaction booking = TRY(build_booking(company_id, template_id, journal_id, lines_text, date));
  TRY(ledger::label_by_date(db, booking));
  // A template is a booking like any other: what it names may have gone since it was saved.
  return posting::write(db, booking, source, force);
}

Result<std::variant<posting::DuplicateWarning, posting::Posted>> book_stored_template(
    storage::Pool& pool, std::string_view company_id, std::string_view template_id, const Date& date, bool force,
    const approvals::Requester& requester) {
  auto db = TRY(pool.begin_immediate());
  auto row = TRY(db.fetch_optional("SELECT journal_id, lines FROM booking_templates WHERE company_id = ?1 AND id = ?2",
                                   {company_id, template_id}));
  if (!row) return fail(DomainError::not_found("BookingTemplate", std::string(template_id)));
  Transaction booking =
      TRY(build_booking(company_id, template_id, TRY(row->text("journal_id")), TRY(row->text("lines")), date));
  TRY(ledger::label_by_date(db, booking));
  auto written = TRY(posting::write(db, booking, posting::Source::Template, force));
  if (auto* warning = std::get_if<posting::DuplicateWarning>(&written)) return std::move(*warning);  // db takes it back
  TRY(db.commit());
  return posting::finish(pool, std::get<std::int64_t>(written), booking, posting::Source::Template, requester);
}

}  // namespace mendavor::templates
