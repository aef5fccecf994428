// Matching a paid payment to the booking it settles, or at least to the customer who paid: the
// result decides the last line of the payment's draft and is stored with its event
// (match_confidence, match_reasons_json, matched_invoice_id, matched_relation_id).
//
// Four steps, the first that finds something wins:
//   1. metadata `invoice_id`, a text holding a signed 64-bit integer, naming a booking of the
//      company: "match.reason.metadata_invoice_id", high;
//   2. metadata `relation_id`, a text naming a relation of the company:
//      "match.reason.metadata_relation_id", high;
//   3. an invoice number found in the description (find_invoice_reference) equal to a line's
//      `invoice_ref` or `doc_ref`: "match.reason.invoice_number_in_description", high;
//   4. with a date: bookings within 14 days with a debit line of the amount (within 0.005): one is
//      "match.reason.amount_and_date", medium; two to ten "match.reason.multiple_amount_candidates"
//      (the count as detail), low;
// else "match.reason.no_match", none. The matcher only reads, and never fails: a database error
// counts as nothing found in its step. Thread-safe; each query borrows one pooled connection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "json/value.h"

namespace mendavor::storage {
class Pool;
class Row;
}  // namespace mendavor::storage

namespace mendavor::integrations {

enum class MatchConfidence { High, Medium, Low, None };

// "high", "medium", "low", "none": the stored text.
std::string_view confidence_name(MatchConfidence confidence);

// One reason of a match: a translation key starting with "match.reason." and its detail.
struct MatchReason {
  std::string i18n_key;
  std::optional<std::string> detail;
  friend bool operator==(const MatchReason&, const MatchReason&) = default;
};

struct MatchResult {
  std::vector<MatchReason> reasons;
  std::optional<std::string> matched_invoice_id;  // a booking id in decimal
  std::optional<std::string> matched_relation_id;
  MatchConfidence confidence = MatchConfidence::None;
  friend bool operator==(const MatchResult&, const MatchResult&) = default;
};

// What the matcher is given of one payment.
struct PaymentFacts {
  std::string_view company_id;
  std::string_view description;
  Decimal amount;                         // the gross amount
  const json::Value* metadata = nullptr;  // the payment's `metadata`, any JSON; null when absent
  std::optional<std::string> date;        // a timestamp whose first ten characters are the date
};

// The first invoice-number-like token of `text`, scanning byte positions from the start: up to
// four ASCII letters, then one "-", "/" or "_" if it follows, then the longest run of ASCII
// digits, "-" and "/"; taken when it is at most 24 bytes and the run holds at least three digits,
// else the scan goes on at the later of the next position and the end of the run. Bytes outside
// ASCII neither start nor continue a token. "Factuur INV-2024-001" -> "INV-2024-001";
// "Factuur2024001" -> "uur2024001"; "order 12" -> nothing.
std::optional<std::string> find_invoice_reference(std::string_view text);

// The result with the one reason "match.reason.no_match", confidence none, no invoice, no relation.
MatchResult no_match_result();

// {"i18n_key": ..., "detail": text or null}, compact.
std::string write_match_reason_json(const MatchReason& reason);
// The reasons as a JSON array of those objects, in order.
std::string write_match_reasons_json(const std::vector<MatchReason>& reasons);

// One candidate of the amount-and-date step: the booking id in decimal and its line's relation.
struct MatchCandidate {
  std::string transaction_id;
  std::optional<std::string> relation_id;
  friend bool operator==(const MatchCandidate&, const MatchCandidate&) = default;
};

// The candidates of the amount-and-date query's rows, in row order: column 0 as the booking id
// (an integer written in decimal, or a text), `relation_id` as an optional text (anything else
// counts as absent). A row whose id reads as neither is left out.
std::vector<MatchCandidate> read_match_candidates(const std::vector<storage::Row>& rows);

// The four steps above. At most four queries, each reading at most ten rows.
MatchResult match_payment_to_invoice(storage::Pool& pool, const PaymentFacts& facts);

}  // namespace mendavor::integrations
