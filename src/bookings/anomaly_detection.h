// The anomaly detection: booking lines of one company judged against the company's own past.
//
// The caller names the candidate bookings (those still to be checked); every other booking in the
// input is history, the yardstick that is never reported itself. Four kinds are found: an amount
// far outside its profit-and-loss account's usual range (median +- 4 x 1.4826 x MAD of at least
// 12 history amounts), an account booked with a set of VAT accounts it was never booked with in
// history (once it has more than 7 history bookings), two bookings of one relation with the same
// invoice reference, and two bookings of one relation with the same total at most 10 days apart.
//
// Pure computation on exact decimals: no storage, no state between calls. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::bookings {

// What kind of account a line is on.
enum class LineClass : std::uint8_t {
  ProfitLossAccountLine = 0,  // a ProfitLoss account that is no VAT account
  VatLine = 1,                // the to-pay or to-claim account of one of the company's VAT codes
  OtherLine = 2,              // a Balance account, or one missing from the chart
};

// One booking line as the detection sees it.
struct AnomalyLine {
  std::string account_id;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
  std::int64_t transaction_id = 0;
  Decimal amount;  // in the base currency, without its side
  Date date{};
  LineClass line_class = LineClass::OtherLine;
};

enum class AnomalyKind : std::uint8_t {
  AmountOutlier = 0,
  AccountVatCombo = 1,
  DuplicateInvoice = 2,
  PossibleDuplicate = 3,
};

// The stored text of a kind ("amount_outlier", "account_vat_combo", "duplicate_invoice",
// "possible_duplicate"), and back (exact, case-sensitive; nothing for any other text).
std::string_view anomaly_kind_text(AnomalyKind kind);
std::optional<AnomalyKind> anomaly_kind_from_text(std::string_view text);

struct Anomaly {
  struct AmountOutlier {
    Decimal amount;
    Decimal typical_low;
    Decimal typical_high;
    std::string account_id;
  };
  struct AccountVatCombo {
    std::string account_id;
    std::vector<std::string> vat_accounts;        // the booking's, as sorted_vat_set gives them
    std::vector<std::string> usual_vat_accounts;  // the set seen most often with the account
  };
  struct DuplicateInvoice {
    std::int64_t other_transaction_id = 0;
    std::string relation_id;
    std::string invoice_ref;  // trimmed and lower-cased
  };
  struct PossibleDuplicate {
    Decimal amount;  // the common total
    std::int64_t other_transaction_id = 0;
    std::int64_t days_apart = 0;  // 0 to 10
    std::string relation_id;
  };

  std::int64_t transaction_id = 0;  // the candidate booking reported
  // Alternatives in the order of AnomalyKind.
  std::variant<AmountOutlier, AccountVatCombo, DuplicateInvoice, PossibleDuplicate> detail;

  AnomalyKind kind() const { return static_cast<AnomalyKind>(detail.index()); }
};

using CandidateSet = std::unordered_set<std::int64_t>;

// The anomalies of the candidate bookings among `lines`: first the amount outliers in line
// order, then the unusual account and VAT combinations, the duplicate invoices and the possible
// duplicates (the order within those three follows the grouping and is not fixed). Nothing when
// there are no candidates. Failure: Internal when amounts in the books take a median, a range or
// a total beyond the decimal range (no real bookkeeping amount gets there).
Result<std::vector<Anomaly>> detect_anomalies(std::span<const AnomalyLine> lines, const CandidateSet& candidates);

// Whether `line` can play any part in the detection: profit-and-loss and VAT lines always, other
// lines only with a relation and an invoice reference (the duplicate invoices). A caller may leave
// the others out of the input; the result is the same.
bool takes_part(const AnomalyLine& line);

// The median of ascending `sorted` (the mean of the two middle values for an even count; 0 for
// none). Throws DecimalOverflow when the two middle values cannot be added.
Decimal median_of_sorted(std::span<const Decimal> sorted);

// `accounts` sorted by bytes, repeats removed: the form in which VAT account sets are compared.
std::vector<std::string> sorted_vat_set(std::vector<std::string> accounts);

// An invoice reference as references are compared: Unicode white space trimmed at both ends,
// then lower-cased by the Unicode mappings; nothing when only white space is left.
std::optional<std::string> normalised_invoice_ref(std::string_view ref);

}  // namespace mendavor::bookings
