// Variant names of the domain enumerations.
#include "core/records.h"

#include <array>

namespace mendavor {
namespace {

// The position of the matching name is cast to the enumerator, so `names` must follow the
// declaration order of E, counted from 0: "Sales" sits at index 2 and gives JournalType::Sales.
template <class E, std::size_t N>
std::optional<E> parse_variant(std::string_view text, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// These tables serve both directions, to_string by index and parse_variant by search. Reordering
// an enumeration without its table would make stored names read back as other values, and a new
// enumerator needs its name at the same position.
constexpr std::array<std::string_view, 2> kAccountTypes{"Balance", "ProfitLoss"};
constexpr std::array<std::string_view, 6> kJournalTypes{"Opening", "Purchase", "Sales", "Bank", "Cash", "Memorial"};
constexpr std::array<std::string_view, 2> kDebitCredit{"Debit", "Credit"};
constexpr std::array<std::string_view, 2> kPeriodStatus{"Open", "Closed"};

}  // namespace

// Indexes without a bounds check, so `value` must be a declared enumerator. The returned view
// points at a string literal and stays valid for the whole run.
std::string_view to_string(AccountType value) {
  return kAccountTypes[static_cast<std::size_t>(value)];
}
std::string_view to_string(JournalType value) {
  return kJournalTypes[static_cast<std::size_t>(value)];
}
std::string_view to_string(DebitCredit value) {
  return kDebitCredit[static_cast<std::size_t>(value)];
}
std::string_view to_string(PeriodStatus value) {
  return kPeriodStatus[static_cast<std::size_t>(value)];
}

std::optional<AccountType> parse_account_type(std::string_view text) {
  return parse_variant<AccountType>(text, kAccountTypes);
}
std::optional<JournalType> parse_journal_type(std::string_view text) {
  return parse_variant<JournalType>(text, kJournalTypes);
}
std::optional<DebitCredit> parse_debit_credit(std::string_view text) {
  return parse_variant<DebitCredit>(text, kDebitCredit);
}
std::optional<PeriodStatus> parse_period_status(std::string_view text) {
  return parse_variant<PeriodStatus>(text, kPeriodStatus);
}

}  // namespace mendavor
