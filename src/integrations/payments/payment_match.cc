// The payment matcher.
#include "integrations/payments/payment_match.h"

#include "core/log.h"
#include "integrations/draft_builders.h"
#include "integrations/integration_error.h"
#include "integrations/json_amount.h"
#include "json/json.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

// Finds what a payment belongs to by trying lookups in turn, each helper giving either a finished
// result or nullopt to pass on to the next. Missing data, unreadable ids and failed queries all
// end in nullopt, and the failed queries also leave a warning in the log. The booking queries
// share a shape the helpers depend on: the booking id in column 0 and the relation under the name
// relation_id. The reasons gathered on the way are turned into JSON by one shared function.
constexpr std::size_t kMaxReferenceBytes = 24;
constexpr std::size_t kMaxPrefixLetters = 4;
// Digits are counted across separators, so "1-2-3" has the three it needs.
constexpr int kMinReferenceDigits = 3;

// The booking with its first line's relation (step 1). The booking's lines are named by their
// index: without statistics the planner would rather walk every line with a relation of the
// company through the relation index.
constexpr std::string_view kBookingById =
    "SELECT t.id, (SELECT l.relation_id FROM transaction_lines l INDEXED BY idx_tl_booking_amounts "
    "WHERE l.company_id = t.company_id AND "
    "l.transaction_id = t.id AND l.relation_id IS NOT NULL LIMIT 1) AS relation_id FROM transactions t "
    "WHERE t.company_id = ?1 AND t.id = ?2";
constexpr std::string_view kRelationExists = "SELECT 1 FROM relations WHERE company_id = ?1 AND id = ?2 LIMIT 1";
// One line whose invoice or document reference is the number (step 3); two indexed lookups, since
// an OR of the two columns would read every line of the company.
constexpr std::string_view kLineByReference =
    "SELECT l.transaction_id, l.relation_id FROM transaction_lines l WHERE l.company_id = ?1 AND l.invoice_ref = ?2 "
    "UNION ALL SELECT l.transaction_id, l.relation_id FROM transaction_lines l WHERE l.company_id = ?1 AND "
    "l.doc_ref = ?2 LIMIT 1";
// Bookings within 14 days with a debit line of the amount (step 4). The BETWEEN bounds let the
// date index find the window; the julianday test keeps the window's exact edges. Both indexes are
// named: without statistics the planner would as soon read every booking or line of the company.
constexpr std::string_view kAmountCandidates =
    "SELECT DISTINCT t.id, l.relation_id FROM transactions t INDEXED BY idx_transactions_report_period "
    "CROSS JOIN transaction_lines l INDEXED BY idx_tl_booking_amounts ON l.company_id = t.company_id "
    "AND l.transaction_id = t.id WHERE t.company_id = ?1 AND t.date BETWEEN date(?2, '-14 days') AND "
    "date(?2, '+14 days') AND ABS(julianday(t.date) - julianday(?2)) <= 14 AND l.debit_credit = 'Debit' AND "
    "ABS(CAST(l.amount AS REAL) - CAST(?3 AS REAL)) < 0.005 LIMIT 10";

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The text of a stored id: an integer in decimal, or a text.
std::optional<std::string> id_text(const storage::SqlValue& value) {
  // Any other stored type gives nullopt, which the callers treat as a row without a booking.
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::nullopt;
}

// The column is looked up by name, so the alias in kBookingById must stay.
std::optional<std::string> relation_of(const storage::Row& row) {
  return row.lenient_text("relation_id");
}

MatchResult found(std::string key, std::optional<std::string> detail, MatchConfidence confidence,
                  std::optional<std::string> invoice, std::optional<std::string> relation) {
  // The braces fill MatchResult in the order of its fields. Invoice and relation have the same
  // type, so swapping them would still compile.
  return {{{std::move(key), std::move(detail)}}, std::move(invoice), std::move(relation), confidence};
}

void log_step_failure(std::string_view step, const DomainError& error) {
  log::at(log::Level::warn, kIntegrationsLogTarget, "payment matching, {}: {}", step, error.message());
}

std::optional<MatchResult> by_metadata_invoice(storage::Pool& pool, const PaymentFacts& facts) {
  const json::Value* invoice = facts.metadata != nullptr ? facts.metadata->find("invoice_id") : nullptr;
  // The pointer may be null here. Only a number coming back leads on to the as_string() call
  // further down.
  auto number = read_i64_string(invoice);
  if (!number) return std::nullopt;
  auto row = pool.fetch_optional(kBookingById, {facts.company_id, *number});
  if (!row) log_step_failure("metadata invoice_id", row.error());
  // The outer result tells whether the query ran, the inner optional whether it found a row; both
  // must hold before the row is read.
  if (!row || !*row) return std::nullopt;
  auto id = id_text((*row)->at(0));
  if (!id) return std::nullopt;
  return found("match.reason.metadata_invoice_id", invoice->as_string(), MatchConfidence::High, std::move(id),
               relation_of(**row));
}

std::optional<MatchResult> by_metadata_relation(storage::Pool& pool, const PaymentFacts& facts) {
  const json::Value* relation = facts.metadata != nullptr ? facts.metadata->find("relation_id") : nullptr;
  if (relation == nullptr || !relation->is_string()) return std::nullopt;
  auto row = pool.fetch_optional(kRelationExists, {facts.company_id, relation->as_string()});
  if (!row) log_step_failure("metadata relation_id", row.error());
  if (!row || !*row) return std::nullopt;
  // The query selects only a constant, so the relation id is taken from the metadata text. The
  // invoice stays empty, and the payment draft then credits revenue instead of receivables.
  return found("match.reason.metadata_relation_id", relation->as_string(), MatchConfidence::High, std::nullopt,
               relation->as_string());
}

std::optional<MatchResult> by_description(storage::Pool& pool, const PaymentFacts& facts) {
  // Only the first token is looked up. In "Order 12345 INV-2024-001" that is "12345", and when no
  // line carries it the step ends without trying the second number.
  auto reference = find_invoice_reference(facts.description);
  if (!reference) return std::nullopt;
  auto row = pool.fetch_optional(kLineByReference, {facts.company_id, *reference});
  if (!row) log_step_failure("invoice number", row.error());
  if (!row || !*row) return std::nullopt;
  auto id = id_text((*row)->at(0));
  if (!id) return std::nullopt;
  return found("match.reason.invoice_number_in_description", *reference, MatchConfidence::High, std::move(id),
               relation_of(**row));
}

std::optional<MatchResult> by_amount_and_date(storage::Pool& pool, const PaymentFacts& facts) {
  if (!facts.date) return std::nullopt;
  auto rows = pool.fetch_all(kAmountCandidates, {facts.company_id, proposal_date(*facts.date), facts.amount});
  if (!rows) {
    log_step_failure("amount and date", rows.error());
    return std::nullopt;
  }
  // Rows are distinct by booking and relation together, so one booking with fitting debit lines
  // under two relations counts as two candidates.
  std::vector<MatchCandidate> candidates = read_match_candidates(*rows);
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) {
    return found("match.reason.amount_and_date", std::nullopt, MatchConfidence::Medium,
                 std::move(candidates.front().transaction_id), std::move(candidates.front().relation_id));
  }
  // With several candidates none is chosen: only their number is kept, and since the query stops
  // at ten rows, "10" means ten or more.
  return found("match.reason.multiple_amount_candidates", std::to_string(candidates.size()), MatchConfidence::Low,
               std::nullopt, std::nullopt);
}

json::Value reason_value(const MatchReason& reason) {
  json::Value object = json::Value::object();
  object.set("i18n_key", reason.i18n_key);
  // An absent detail is written as null, so the key is there in both cases.
  object.set("detail", reason.detail ? json::Value(*reason.detail) : json::Value());
  return object;
}

}  // namespace

std::string_view confidence_name(MatchConfidence confidence) {
  switch (confidence) {
    case MatchConfidence::High: return "high";
    case MatchConfidence::Medium: return "medium";
    case MatchConfidence::Low: return "low";
    case MatchConfidence::None: break;
  }
  return "none";
}

// Each round tries one token from `position`. For "Factuur2024001" the first round takes "Fact",
// finds no digits and moves to 4; the second takes "uur" and seven digits, ten bytes in all, and
// returns them.
std::optional<std::string> find_invoice_reference(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t start = position;
    std::size_t at = start;
    while (at < text.size() && at - start < kMaxPrefixLetters && is_letter(text[at])) ++at;
    // An underscore is accepted only at this place, not in the run below: "INV_2024_001" gives
    // "INV_2024".
    if (at < text.size() && (text[at] == '-' || text[at] == '/' || text[at] == '_')) ++at;
    int digits = 0;
    while (at < text.size() && (is_digit(text[at]) || text[at] == '-' || text[at] == '/')) {
      if (is_digit(text[at])) ++digits;
      ++at;
    }
    // A run that is too long is skipped whole, not cut: thirty digits in a row give nothing, as
    // the scan goes on behind them.
    if (at - start <= kMaxReferenceBytes && digits >= kMinReferenceDigits)
      return std::string(text.substr(start, at - start));
    // When nothing was consumed, as at a blank, `at` still equals `start`; the step of one byte
    // keeps the loop from standing still.
    position = std::max(start + 1, at);
  }
  return std::nullopt;
}

MatchResult no_match_result() {
  return found("match.reason.no_match", std::nullopt, MatchConfidence::None, std::nullopt, std::nullopt);
}

std::string write_match_reason_json(const MatchReason& reason) {
  return json::to_string(reason_value(reason));
}

std::string write_match_reasons_json(const std::vector<MatchReason>& reasons) {
  // Starting from an array value makes an empty list come out as an empty JSON array.
  json::Value array = json::Value::array();
  for (const MatchReason& reason : reasons) array.push_back(reason_value(reason));
  return json::to_string(array);
}

std::vector<MatchCandidate> read_match_candidates(const std::vector<storage::Row>& rows) {
  std::vector<MatchCandidate> candidates;
  for (const storage::Row& row : rows) {
    // Column 0 may only be read when the row has one. Rows skipped here or below are also missing
    // from the candidate count.
    if (row.size() == 0) continue;
    auto id = id_text(row.at(0));
    if (!id) continue;
    candidates.push_back({std::move(*id), relation_of(row)});
  }
  return candidates;
}

// The order is the ranking, and later queries run only when the earlier steps found nothing. A
// metadata invoice_id that names no booking does not end the search: a valid relation_id beside it
// still gives a high match, without an invoice.
MatchResult match_payment_to_invoice(storage::Pool& pool, const PaymentFacts& facts) {
  if (auto result = by_metadata_invoice(pool, facts)) return std::move(*result);
  if (auto result = by_metadata_relation(pool, facts)) return std::move(*result);
  if (auto result = by_description(pool, facts)) return std::move(*result);
  if (auto result = by_amount_and_date(pool, facts)) return std::move(*result);
  return no_match_result();
}

}  // namespace mendavor::integrations
