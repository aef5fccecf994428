// Gathering one sales booking into its UBL invoice: the checks in a fixed order (the earliest
// failing one is reported), one pass over the lines with the chart in a hash map, the parties.
#include "ubl/ubl_export.h"

#include <fmt/format.h>

#include <unordered_map>
#include <vector>

#include "core/validation.h"
#include "storage/settings.h"

namespace mendavor::ubl {
namespace {

DomainError out_of_range() {
  return DomainError::export_error("amount out of range");
}

Result<void> add_to(Decimal& sum, const Decimal& amount) {
  auto total = sum.checked_add(amount);
  if (!total) return fail(out_of_range());
  sum = *total;
  return {};
}

// Account id -> whether it is a profit-and-loss account.
Result<std::unordered_map<std::string, bool>> load_chart(storage::Pool& pool, std::string_view company) {
  auto rows = TRY(pool.fetch_all("SELECT id, account_type FROM ledger_accounts WHERE company_id = ?1", {company}));
  std::unordered_map<std::string, bool> chart;
  chart.reserve(rows.size());
  for (const storage::Row& row : rows) {
    auto id = row.lenient_text("id");
    if (!id) continue;
    chart.emplace(std::move(*id), row.lenient_text("account_type") == "ProfitLoss");
  }
  return chart;
}

Result<std::vector<std::string>> load_vat_payable_accounts(storage::Pool& pool, std::string_view company) {
  auto rows = TRY(pool.fetch_all(
      "SELECT to_pay_account_id FROM vat_codes WHERE company_id = ?1 AND to_pay_account_id IS NOT NULL", {company}));
  std::vector<std::string> accounts;
  for (const storage::Row& row : rows) {
    if (auto id = row.lenient_text("to_pay_account_id")) accounts.push_back(std::move(*id));
  }
  return accounts;
}

// The sums and the first relation and invoice reference of the booking's lines.
struct LineWalk {
  Decimal net;
  Decimal vat;
  Decimal debit_total;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
};

Result<LineWalk> walk_lines(const Transaction& booking, const std::unordered_map<std::string, bool>& chart,
                            const std::vector<std::string>& vat_accounts) {
  LineWalk walk;
  for (const TransactionLine& line : booking.lines) {
    if (!walk.relation_id && line.relation_id) walk.relation_id = line.relation_id;
    if (!walk.invoice_ref && line.invoice_ref) walk.invoice_ref = line.invoice_ref;
    auto account = chart.find(line.account_id);
    if (line.debit_credit == DebitCredit::Credit) {
      bool is_vat = std::find(vat_accounts.begin(), vat_accounts.end(), line.account_id) != vat_accounts.end();
      if (is_vat) {
        TRY(add_to(walk.vat, line.amount));
      } else if (account != chart.end() && account->second) {
        TRY(add_to(walk.net, line.amount));
      }
    } else if (account != chart.end() && !account->second) {
      TRY(add_to(walk.debit_total, line.amount));
    }
  }
  return walk;
}

Result<UblParty> load_customer(storage::Pool& pool, std::string_view company, const std::string& relation_id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT name, tax_ident, commerce_nr, email, street_address_street, street_address_city, "
      "street_address_postal_code, street_address_country FROM relations WHERE company_id = ?1 AND id = ?2",
      {company, relation_id}));
  if (!row) return fail(DomainError::not_found("Relation", relation_id));
  return UblParty{.name = row->lenient_text("name").value_or(""),
                  .country = row->lenient_text("street_address_country").value_or("NL"),
                  .tax_id = row->lenient_text("tax_ident"),
                  .legal_id = row->lenient_text("commerce_nr"),
                  .street = row->lenient_text("street_address_street"),
                  .city = row->lenient_text("street_address_city"),
                  .postal_zone = row->lenient_text("street_address_postal_code"),
                  .email = row->lenient_text("email")};
}

// A setting that counts only when it holds more than white space; then used as stored.
std::optional<std::string> meaningful_setting(storage::Pool& pool, std::string_view company, std::string_view key) {
  std::string value = read_company_setting(pool, company, key);
  if (is_blank(value)) return std::nullopt;
  return value;
}

Result<UblParty> load_supplier(storage::Pool& pool, std::string_view company) {
  auto row =
      TRY(pool.fetch_optional("SELECT name, tax_ident, street, city, postal_code, country FROM companies "
                              "WHERE id = ?1",
                              {company}));
  // Without a row: the company id as name, every optional field absent.
  UblParty supplier{.name = std::string(company), .country = "NL"};
  if (row) {
    supplier.name = row->lenient_text("name").value_or(std::string(company));
    supplier.country = row->lenient_text("country").value_or("NL");
    supplier.tax_id = row->lenient_text("tax_ident");
    supplier.street = row->lenient_text("street");
    supplier.city = row->lenient_text("city");
    supplier.postal_zone = row->lenient_text("postal_code");
  }
  supplier.legal_id = meaningful_setting(pool, company, "company_kvk");
  supplier.iban = meaningful_setting(pool, company, "company_iban");
  return supplier;
}

std::string invoice_number_of(const Transaction& booking, const std::optional<std::string>& invoice_ref) {
  if (invoice_ref) return *invoice_ref;
  return fmt::format("INV-{}-{:06}", booking.fiscal_year, booking.id);
}

}  // namespace

std::string read_company_setting(storage::Pool& pool, std::string_view company_id, std::string_view key) {
  return storage::get_own_setting(pool, company_id, key, "");
}

Result<UblInvoiceFile> load_ubl_invoice_data(const ledger::Books& books, std::string_view company_id, std::int64_t id) {
  storage::Pool& pool = books.pool();
  auto found = TRY(books.get_transaction(company_id, id));
  if (!found) return fail(DomainError::not_found("Transaction", std::to_string(id)));
  const Transaction& booking = *found;

  auto journal = TRY(pool.fetch_optional("SELECT journal_type FROM journals WHERE company_id = ?1 AND id = ?2",
                                         {company_id, booking.journal_id}));
  if (!journal) return fail(DomainError::not_found("Journal", booking.journal_id));
  if (journal->lenient_text("journal_type") != "Sales")
    return fail(DomainError::validation("error.ubl.not_sales_journal"));
  if (booking.reverses_id) return fail(DomainError::validation("error.ubl.reversal_not_supported"));

  auto chart = TRY(load_chart(pool, company_id));
  auto vat_accounts = TRY(load_vat_payable_accounts(pool, company_id));
  LineWalk walk = TRY(walk_lines(booking, chart, vat_accounts));
  if (walk.net.is_zero()) return fail(DomainError::validation("error.ubl.no_revenue"));

  std::optional<UblParty> customer;
  if (walk.relation_id) customer = TRY(load_customer(pool, company_id, *walk.relation_id));
  UblParty supplier = TRY(load_supplier(pool, company_id));

  // The division first, then the percentage, rounded half to even.
  auto ratio = walk.vat.checked_div(walk.net);
  auto percent = ratio ? ratio->checked_mul(Decimal(100)) : std::nullopt;
  auto net_plus_vat = walk.net.checked_add(walk.vat);
  if (!percent || !net_plus_vat) return fail(out_of_range());
  Decimal vat_percent = percent->round_dp(2);

  UblInvoiceData data{
      .invoice_number = invoice_number_of(booking, walk.invoice_ref),
      .currency = booking.currency.value_or("EUR"),
      .note = booking.description,
      .tax_category = vat_percent.is_zero() ? "Z" : "S",
      .supplier = std::move(supplier),
      .net_amount = walk.net,
      .vat_amount = walk.vat,
      .gross_amount = walk.debit_total.is_zero() ? *net_plus_vat : walk.debit_total,
      .vat_percent = vat_percent,
      .customer = std::move(customer),
      .issue_date = booking.date,
      .due_date = add_days(booking.date, 30),
  };
  return UblInvoiceFile{ubl_file_name(data.invoice_number), build_ubl_invoice_xml(data)};
}

}  // namespace mendavor::ubl
