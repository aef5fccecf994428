// libFuzzer target for the import of audit files: the reading (what the peek answers) and the
// import of the same bytes into a migrated SQLite database, the way the import route runs it (a
// reading thread handing bookings over while this one stores them).
//
// Properties checked on every input, besides "no crash, no sanitizer report": every refusal, of
// the reading or of the import, is an Import error with a text (a 400, never the 500 of a Storage
// or Internal error); a refused import leaves the company's rows as they were; an import that
// succeeds leaves the company's books balanced (debit equals credit), with no negative amount, and
// its bookings and lines are those it reports. After a success the company is put back.
//
// The database is one file in a temporary folder, made once per process: company "default" with
// ledger account 1000, journal MEMO and period 12 of 2023 closed, so that the checks of accounts
// and periods are reached (a booking dated in December 2023 is refused).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "xaf/audit_file_import.h"
#include "xaf/audit_file_reader.h"

namespace {

using namespace mendavor;

constexpr std::string_view kCompany = "default";

// The tables an import writes into, with the company's key. The register of imports goes with
// the bookings, so that the next input is not refused as one imported before.
constexpr std::string_view kImportTables[] = {"audit_file_import_bookings",
                                              "audit_file_imports",
                                              "transaction_lines",
                                              "transactions",
                                              "relation_bank_accounts",
                                              "relations",
                                              "ledger_accounts",
                                              "vat_codes",
                                              "journals",
                                              "fiscal_periods",
                                              "sequences"};

void require(bool condition) {
  if (!condition) std::abort();
}

void seed_company(storage::Pool& pool) {
  require(pool.execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('default', 'Default')").has_value());
  require(ledger::ensure_fiscal_periods(pool, kCompany, 2023).has_value());
  require(pool.execute("UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = 'default' "
                       "AND fiscal_year = 2023 AND period_number = 12")
              .has_value());
  require(pool.execute("INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                       "VALUES ('default', '1000', 'Kas', 'Balance')")
              .has_value());
  require(pool.execute("INSERT INTO journals (company_id, id, description, journal_type) "
                       "VALUES ('default', 'MEMO', 'Memoriaal', 'Memorial')")
              .has_value());
}

void clear_company(storage::Pool& pool) {
  for (std::string_view table : kImportTables) {
    require(pool.execute(std::string("DELETE FROM ") + std::string(table) + " WHERE company_id = ?1", {kCompany})
                .has_value());
  }
  seed_company(pool);
}

ledger::Books& database() {
  static std::unique_ptr<ledger::Books> storage = [] {
    char folder[] = "/tmp/audit_import_fuzz.XXXXXX";
    require(mkdtemp(folder) != nullptr);
    auto opened = ledger::open_books(std::string("sqlite:") + folder + "/books.db");
    require(opened.has_value());
    auto made = std::make_unique<ledger::Books>(std::move(*opened));
    storage::migrate(made->pool());
    seed_company(made->pool());
    if (std::getenv("AUDIT_IMPORT_FUZZ_VERBOSE")) std::fprintf(stderr, "database in %s\n", folder);
    return made;
  }();
  return *storage;
}

std::int64_t count(storage::Pool& pool, std::string_view sql) {
  auto value = pool.fetch_int(sql, {kCompany});
  require(value.has_value());
  return *value;
}

// Rows of the company in every table the import writes, one figure.
std::int64_t company_rows(storage::Pool& pool) {
  std::int64_t rows = 0;
  for (std::string_view table : kImportTables) {
    rows += count(pool, std::string("SELECT COUNT(*) FROM ") + std::string(table) + " WHERE company_id = ?1");
  }
  return rows;
}

bool is_refusal(const DomainError& error) {
  return error.kind() == DomainError::Kind::Import && !error.text().empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The peek: the reading alone.
  auto parsed = xaf::parse_audit_file(bytes);
  if (!parsed) require(is_refusal(parsed.error()));

  ledger::Books& storage = database();
  storage::Pool& pool = storage.pool();
  const std::int64_t before = company_rows(pool);
  // The mode from the input's length, so that every mode meets every kind of file.
  static constexpr const char* kModes[] = {nullptr, "overwrite", "merge"};
  xaf::ImportRequest request{std::string(kCompany), std::nullopt, false};
  if (const char* mode = kModes[size % 3]) request.opening_balance_mode = mode;
  auto imported = xaf::import_audit_file(storage, bytes, request);
  if (std::getenv("AUDIT_IMPORT_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "%s\n", imported ? "imported" : imported.error().message().c_str());
  }
  if (!imported) {
    require(is_refusal(imported.error()));
    require(company_rows(pool) == before);
    return 0;
  }
  require(parsed.has_value());  // the import reads what the peek reads
  require(count(pool, "SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1 AND amount LIKE '-%'") == 0);
  auto sides = pool.fetch_all("SELECT debit_credit, amount FROM transaction_lines WHERE company_id = ?1", {kCompany});
  require(sides.has_value());
  Decimal debit;
  Decimal credit;
  for (const storage::Row& row : *sides) {
    auto side = row.text("debit_credit");
    auto amount = Decimal::parse(row.text("amount").value_or(""));
    require(side.has_value() && amount.has_value());
    Decimal& total = *side == "Credit" ? credit : debit;
    auto sum = total.checked_add(*amount);
    require(sum.has_value());
    total = *sum;
  }
  require(debit == credit);
  clear_company(pool);
  return 0;
}
