// Row decoders of the domain records.
#include "storage/row_decoders.h"

#include <fmt/format.h>

namespace mendavor::storage {
namespace {

// Turns rows into domain records, checking each value's class through Row's readers and its
// meaning through the parsers. The choice of reader sets how a column may fail: `text` and `int64`
// refuse a NULL, `optional_text` allows a NULL but still needs the column in the query, and the
// lenient readers pass over either. Each failure returns at once, so the order of the reads
// decides which of several faults is reported; moving a line changes that.
Result<Date> read_date(const Row& row, std::string_view column, std::string_view prefix) {
  std::string text = TRY(row.text(column));
  auto date = parse_date(text);
  if (!date) return fail(DomainError::storage(fmt::format("{}{}", prefix, date.error())));
  return *date;
}

Result<Decimal> read_decimal(const Row& row, std::string_view column, std::string_view prefix) {
  std::string text = TRY(row.text(column));
  auto value = Decimal::parse(text);
  if (!value) return fail(DomainError::storage(fmt::format("{}{}", prefix, value.error())));
  return *value;
}

// A missing column, a NULL and text that is no number all come back as nothing, so the caller
// cannot tell a faulty value from an absent one.
std::optional<Decimal> lenient_decimal(const Row& row, std::string_view column) {
  auto text = row.lenient_text(column);
  if (!text) return std::nullopt;
  auto value = Decimal::parse(*text);
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace

Result<Transaction> read_transaction_row(const Row& row) {
  Transaction t;
  t.date = TRY(read_date(row, "date", "Invalid date in DB: "));
  // A 32-bit read narrowed to its low 8 bits, as the column has always been stored.
  t.period_number = static_cast<std::uint8_t>(TRY(row.int32("period_number")));
  t.fiscal_year = TRY(row.int32("fiscal_year"));
  // The currency is set only when it differs from the base currency; NULL, empty text and the base
  // currency itself all leave it unset, so its presence marks a foreign-currency booking. The
  // comparison is exact, case included.
  if (auto currency = row.lenient_text("currency"); currency && !currency->empty() && *currency != kBaseCurrency) {
    t.currency = std::move(currency);
  }
  t.exchange_rate = lenient_decimal(row, "exchange_rate");
  t.reverses_id = row.lenient_int64("reverses_id");
  t.company_id = TRY(row.text("company_id"));
  t.id = TRY(row.int64("id"));
  t.journal_id = TRY(row.text("journal_id"));
  t.description = TRY(row.text("description"));
  return t;
}

Result<TransactionLine> read_transaction_line_row(const Row& row) {
  TransactionLine line;
  line.amount = TRY(read_decimal(row, "amount", "Invalid amount in DB: "));
  std::string side = TRY(row.text("debit_credit"));
  auto debit_credit = parse_debit_credit(side);
  // The unknown text goes into the message as it was stored, as with the other variant names
  // below.
  if (!debit_credit) return fail(DomainError::storage("Invalid debit_credit: " + side));
  line.debit_credit = *debit_credit;
  line.effective_date = TRY(read_date(row, "effective_date", "Invalid date in DB: "));
  // Unlike `amount`, which fails the row, a base amount that is absent or cannot be parsed just
  // stays unset.
  line.base_amount = lenient_decimal(row, "base_amount");
  line.line_nr = TRY(row.int64("line_nr"));
  line.account_id = TRY(row.text("account_id"));
  // A line without a document, relation or invoice reference is valid, but a query that leaves out
  // one of these columns fails here.
  line.doc_ref = TRY(row.optional_text("doc_ref"));
  line.description = TRY(row.text("description"));
  line.relation_id = TRY(row.optional_text("relation_id"));
  line.invoice_ref = TRY(row.optional_text("invoice_ref"));
  return line;
}

Result<Journal> read_journal_row(const Row& row) {
  Journal journal;
  std::string type = TRY(row.text("journal_type"));
  auto journal_type = parse_journal_type(type);
  // The type is judged before the other columns are read, so an unknown type is reported even when
  // the id is missing as well.
  if (!journal_type) return fail(DomainError::storage("Unknown journal type in DB: " + type));
  journal.journal_type = *journal_type;
  journal.company_id = TRY(row.text("company_id"));
  journal.id = TRY(row.text("id"));
  journal.description = TRY(row.text("description"));
  return journal;
}

Result<LedgerAccount> read_ledger_account_row(const Row& row) {
  LedgerAccount account;
  std::string type = TRY(row.text("account_type"));
  auto account_type = parse_account_type(type);
  if (!account_type) return fail(DomainError::storage("Unknown account type in DB: " + type));
  account.account_type = *account_type;
  account.company_id = TRY(row.text("company_id"));
  account.id = TRY(row.text("id"));
  account.description = TRY(row.text("description"));
  // Read leniently, so a query that does not select `category` or `rgs_code` still yields the
  // account, with those fields unset.
  account.category = row.lenient_text("category");
  account.rgs_code = row.lenient_text("rgs_code");
  return account;
}

Result<VatCode> read_vat_code_row(const Row& row) {
  VatCode code;
  code.rate = TRY(read_decimal(row, "rate", "Invalid rate: "));
  code.company_id = TRY(row.text("company_id"));
  code.id = TRY(row.text("id"));
  code.description = TRY(row.text("description"));
  code.to_pay_account_id = TRY(row.optional_text("to_pay_account_id"));
  code.to_claim_account_id = TRY(row.optional_text("to_claim_account_id"));
  return code;
}

Result<FiscalPeriod> read_fiscal_period_row(const Row& row) {
  FiscalPeriod period;
  std::string status = TRY(row.text("status"));
  auto parsed_status = parse_period_status(status);
  if (!parsed_status) return fail(DomainError::storage("Invalid period status: " + status));
  period.status = *parsed_status;
  // Both dates are fetched as text here and parsed only at the end, so a missing column or a NULL
  // further down is reported ahead of a date that cannot be parsed. Using `read_date` here would
  // turn that order round.
  std::string start = TRY(row.text("start_date"));
  std::string end = TRY(row.text("end_date"));
  // Keeps the low 8 bits, just as `read_transaction_row` does, so that a booking and its period
  // still carry the same number: 12 stays 12, and 260 becomes 4 in both.
  period.period_number = static_cast<std::uint8_t>(TRY(row.int32("period_number")));
  period.fiscal_year = TRY(row.int32("fiscal_year"));
  period.company_id = TRY(row.text("company_id"));
  period.description = TRY(row.text("description"));
  auto start_date = parse_date(start);
  // The start is judged first, so when both dates are bad only the start is reported.
  if (!start_date) return fail(DomainError::storage("Invalid date: " + start_date.error()));
  auto end_date = parse_date(end);
  if (!end_date) return fail(DomainError::storage("Invalid date: " + end_date.error()));
  period.start_date = *start_date;
  period.end_date = *end_date;
  return period;
}

Result<Relation> read_relation_row(const Row& row) {
  Relation relation;
  // The street alone decides whether there is a postal address. When it is NULL the other three
  // columns are not even read, so a row with just a city gets no postal address; when it is
  // present, a NULL city, postal code or country becomes empty text.
  auto street = TRY(row.optional_text("postal_address_street"));
  if (street) {
    auto city = TRY(row.optional_text("postal_address_city"));
    auto postal_code = TRY(row.optional_text("postal_address_postal_code"));
    auto country = TRY(row.optional_text("postal_address_country"));
    relation.postal_address =
        Address{std::move(*street), city.value_or(""), postal_code.value_or(""), country.value_or("")};
  }
  relation.company_id = TRY(row.text("company_id"));
  relation.id = TRY(row.text("id"));
  relation.name = TRY(row.text("name"));
  relation.contact = TRY(row.optional_text("contact"));
  relation.telephone = TRY(row.optional_text("telephone"));
  relation.fax = TRY(row.optional_text("fax"));
  relation.email = TRY(row.optional_text("email"));
  relation.website = TRY(row.optional_text("website"));
  relation.commerce_nr = TRY(row.optional_text("commerce_nr"));
  relation.tax_registration_country = TRY(row.text("tax_registration_country"));
  relation.tax_ident = TRY(row.optional_text("tax_ident"));
  // The street address has no such way out: a NULL in one of its four columns fails the whole
  // relation, while empty text passes.
  relation.street_address.street = TRY(row.text("street_address_street"));
  relation.street_address.city = TRY(row.text("street_address_city"));
  relation.street_address.postal_code = TRY(row.text("street_address_postal_code"));
  relation.street_address.country = TRY(row.text("street_address_country"));
  return relation;
}

Result<BankAccount> read_bank_account_row(const Row& row) {
  BankAccount account;
  account.account_nr = TRY(row.text("account_nr"));
  account.bank_id = TRY(row.optional_text("bank_id"));
  return account;
}

// Returns the record itself and not a Result, which makes `decode_rows` give a plain list. An
// amount stored as a number instead of text comes back as empty text, so the caller has to decide
// what an empty side or amount means.
SideAmount read_side_amount_row(const Row& row) {
  return {row.lenient_text("debit_credit").value_or(""), row.lenient_text("amount").value_or("")};
}

AccountSideAmount read_account_side_amount_row(const Row& row) {
  return {row.lenient_text("account_id").value_or(""), row.lenient_text("debit_credit").value_or(""),
          row.lenient_text("amount").value_or("")};
}

}  // namespace mendavor::storage
