// The domain records shared by the whole program: bookings and their lines, journals, ledger
// accounts, VAT codes, fiscal periods, relations, and the page of a paged list.
//
// Enumerations are stored and written in JSON as their exact variant names; parsing is
// case-sensitive. Amounts are Decimal, dates are Date (core/dates.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"

namespace mendavor {

enum class AccountType { Balance, ProfitLoss };
enum class JournalType { Opening, Purchase, Sales, Bank, Cash, Memorial };
enum class DebitCredit { Debit, Credit };

// The other side: the side that takes back what `side` books.
constexpr DebitCredit opposite(DebitCredit side) {
  return side == DebitCredit::Debit ? DebitCredit::Credit : DebitCredit::Debit;
}
enum class PeriodStatus { Open, Closed };

// Variant names, and their exact (case-sensitive) parse. Parsing returns nothing for other texts.
std::string_view to_string(AccountType value);
std::string_view to_string(JournalType value);
std::string_view to_string(DebitCredit value);
std::string_view to_string(PeriodStatus value);
std::optional<AccountType> parse_account_type(std::string_view text);
std::optional<JournalType> parse_journal_type(std::string_view text);
std::optional<DebitCredit> parse_debit_credit(std::string_view text);
std::optional<PeriodStatus> parse_period_status(std::string_view text);

// The currency of bookings that name none.
inline constexpr std::string_view kBaseCurrency = "EUR";

struct TransactionLine {
  std::int64_t line_nr = 0;
  std::string account_id;
  std::optional<std::string> doc_ref;
  Date effective_date{};
  std::string description;
  Decimal amount;
  DebitCredit debit_credit = DebitCredit::Debit;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
  // The amount in the base currency, fixed at posting; absent for base-currency lines.
  std::optional<Decimal> base_amount;

  // base_amount when present, else amount: what totals over lines add up.
  const Decimal& booked_amount() const { return base_amount ? *base_amount : amount; }

  friend bool operator==(const TransactionLine&, const TransactionLine&) = default;
};

struct Transaction {
  std::string company_id;
  std::int64_t id = 0;
  std::string journal_id;
  std::string description;
  std::uint8_t period_number = 0;
  std::int32_t fiscal_year = 0;
  Date date{};
  std::vector<TransactionLine> lines;
  // Absent means the base currency; stored as "EUR".
  std::optional<std::string> currency;
  std::optional<Decimal> exchange_rate;
  std::optional<std::int64_t> reverses_id;

  friend bool operator==(const Transaction&, const Transaction&) = default;
};

struct Journal {
  std::string company_id;
  std::string id;
  std::string description;
  JournalType journal_type = JournalType::Memorial;

  friend bool operator==(const Journal&, const Journal&) = default;
};

struct LedgerAccount {
  std::string company_id;
  std::string id;
  std::string description;
  AccountType account_type = AccountType::Balance;
  std::optional<std::string> category;
  std::optional<std::string> rgs_code;

  friend bool operator==(const LedgerAccount&, const LedgerAccount&) = default;
};

struct VatCode {
  std::string company_id;
  std::string id;
  std::string description;
  Decimal rate;  // percent
  std::optional<std::string> to_pay_account_id;
  std::optional<std::string> to_claim_account_id;

  friend bool operator==(const VatCode&, const VatCode&) = default;
};

struct FiscalPeriod {
  std::string company_id;
  std::int32_t fiscal_year = 0;
  std::uint8_t period_number = 0;
  std::string description;
  Date start_date{};
  Date end_date{};
  PeriodStatus status = PeriodStatus::Open;

  friend bool operator==(const FiscalPeriod&, const FiscalPeriod&) = default;
};

struct Address {
  std::string street;
  std::string city;
  std::string postal_code;
  std::string country;

  friend bool operator==(const Address&, const Address&) = default;
};

struct BankAccount {
  std::string account_nr;
  std::optional<std::string> bank_id;

  friend bool operator==(const BankAccount&, const BankAccount&) = default;
};

struct Relation {
  std::string company_id;
  std::string id;
  std::string name;
  std::optional<std::string> contact;
  std::optional<std::string> telephone;
  std::optional<std::string> fax;
  std::optional<std::string> email;
  std::optional<std::string> website;
  std::optional<std::string> commerce_nr;
  std::string tax_registration_country = "NL";
  std::optional<std::string> tax_ident;
  Address street_address{"", "", "", "NL"};
  std::optional<Address> postal_address;
  std::vector<BankAccount> bank_accounts;

  friend bool operator==(const Relation&, const Relation&) = default;
};

// One page of a paged list.
template <class T>
struct PaginatedResult {
  std::vector<T> items;
  std::uint64_t total = 0;
  std::uint32_t page = 1;  // counted from 1
  std::uint32_t per_page = 0;
};

// The paging argument of the paged store searches. sort_by is mapped through each search's own
// fixed list of columns (anything else sorts by id); each search has its own default direction.
struct PageRequest {
  std::uint32_t page = 1;
  std::uint32_t per_page = 50;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_dir;

  // (page - 1) * per_page; page 0 counts as page 1. The product of two 32-bit numbers fits 64
  // unsigned bits; past SQLite's signed range it saturates (such a page is simply empty).
  std::int64_t offset() const {
    std::uint64_t product = (static_cast<std::uint64_t>(page == 0 ? 1 : page) - 1) * per_page;
    return product > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(product);
  }
};

}  // namespace mendavor
