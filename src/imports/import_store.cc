// The import statements and the batch writer.
#include "imports/import_store.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "storage/statistics.h"

namespace mendavor::imports {
namespace {

// ?1 company, ?2 id, ?3 name, ?4 contact, ?5 telephone, ?6 email, ?7 website, ?8 commerce_nr,
// ?9 tax_registration_country, ?10 tax_ident, ?11 street, ?12 postal code, ?13 city, ?14 country.
constexpr std::string_view kRelationUpsert =
    "INSERT INTO relations (company_id, id, name, contact, telephone, email, website, commerce_nr, "
    "tax_registration_country, tax_ident, street_address_street, street_address_postal_code, "
    "street_address_city, street_address_country) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
    "?14) ON CONFLICT (company_id, id) DO UPDATE SET name = excluded.name, contact = excluded.contact, "
    "telephone = excluded.telephone, email = excluded.email, website = excluded.website, "
    "commerce_nr = excluded.commerce_nr, tax_registration_country = excluded.tax_registration_country, "
    "tax_ident = excluded.tax_ident, street_address_street = excluded.street_address_street, "
    "street_address_postal_code = excluded.street_address_postal_code, "
    "street_address_city = excluded.street_address_city, street_address_country = excluded.street_address_country, "
    "fax = NULL, postal_address_street = NULL, postal_address_city = NULL, postal_address_postal_code = NULL, "
    "postal_address_country = NULL, created_at = datetime('now'), updated_at = datetime('now')";

// ?1 company, ?2 id, ?3 description, ?4 rate, ?5 to_pay_account_id, ?6 to_claim_account_id.
constexpr std::string_view kVatCodeUpsert =
    "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id, to_claim_account_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (company_id, id) DO UPDATE SET description = excluded.description, "
    "rate = excluded.rate, to_pay_account_id = excluded.to_pay_account_id, "
    "to_claim_account_id = excluded.to_claim_account_id, created_at = datetime('now')";

// ?1 date, ?2 from_currency, ?3 to_currency, ?4 rate.
constexpr std::string_view kExchangeRateUpsert =
    "INSERT INTO exchange_rates (date, from_currency, to_currency, rate) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(from_currency, to_currency, date) DO UPDATE SET rate = excluded.rate";

// ?1 code, ?2 name, ?3 symbol, ?4 decimals, ?5 active. Nothing hangs on a currency's row.
constexpr std::string_view kCurrencyReplace =
    "INSERT OR REPLACE INTO currencies (code, name, symbol, decimals, active) VALUES (?1, ?2, ?3, ?4, ?5)";

std::string_view table_name_of(ImportTable table) {
  switch (table) {
    case ImportTable::Relations: return "relations";
    case ImportTable::VatCodes: return "vat_codes";
    case ImportTable::ExchangeRates: return "exchange_rates";
    case ImportTable::Currencies: break;
  }
  return "currencies";
}

std::string_view statement_of(ImportTable table) {
  switch (table) {
    case ImportTable::Relations: return kRelationUpsert;
    case ImportTable::VatCodes: return kVatCodeUpsert;
    case ImportTable::ExchangeRates: return kExchangeRateUpsert;
    case ImportTable::Currencies: break;
  }
  return kCurrencyReplace;
}

// The row each statement would overwrite, by the same parameters.
std::string_view existing_row_sql(ImportTable table) {
  switch (table) {
    case ImportTable::Relations: return "SELECT 1 FROM relations WHERE company_id = ?1 AND id = ?2";
    case ImportTable::VatCodes: return "SELECT 1 FROM vat_codes WHERE company_id = ?1 AND id = ?2";
    case ImportTable::ExchangeRates:
      return "SELECT 1 FROM exchange_rates WHERE from_currency = ?2 AND to_currency = ?3 AND date = ?1";
    case ImportTable::Currencies: break;
  }
  return "SELECT 1 FROM currencies WHERE code = ?1";
}

}  // namespace

Result<bool> import_row_exists(storage::Pool& pool, ImportTable table, const storage::Params& params) {
  return TRY(pool.fetch_optional(existing_row_sql(table), params)).has_value();
}

ImportWriter::~ImportWriter() {
  release();
}

Result<ImportWriter::Written> ImportWriter::write_row(std::size_t data_row, const storage::Params& params) {
  const std::size_t batch = data_row / kBatchRows;
  if (batch_ && *batch_ != batch) TRY(commit_batch());
  if (!batch_) TRY(open_batch(batch));
  storage::Lease& db = *lease_;
  TRY(db.execute("SAVEPOINT import_row"));
  const bool existed = TRY(db.fetch_optional(existing_row_sql(table_), params)).has_value();
  auto written = db.execute(statement_of(table_), params);
  if (!written) TRY(db.execute("ROLLBACK TO import_row"));
  TRY(db.execute("RELEASE import_row"));
  if (!written) return Written{.refused = written.error().text()};
  return Written{.created = !existed};
}

// When the last batch wrote nothing, a checkpoint (which syncs the log first) makes the earlier
// batches durable instead.
Result<void> ImportWriter::finish() {
  if (batch_) TRY(commit_batch());
  const bool wrote = lease_.has_value();
  if (lease_) TRY(lease_->execute(fmt::format("PRAGMA synchronous = {}", own_synchronous_)));
  if (unsynced_) TRY(lease_->fetch_all("PRAGMA wal_checkpoint(PASSIVE)"));
  unsynced_ = false;
  release();
  if (wrote) storage::refresh_statistics(pool_, std::array{table_name_of(table_)});
  return {};
}

// The sync setting cannot change inside a transaction, so each batch chooses it before it begins.
Result<void> ImportWriter::open_batch(std::size_t batch) {
  constexpr std::int64_t kNormal = 1;  // in WAL mode: commits do not wait for the disk
  if (!lease_) {
    lease_.emplace(TRY(pool_.acquire()));
    own_synchronous_ = TRY(lease_->fetch_int("PRAGMA synchronous"));
  }
  batch_durable_ = batch == last_batch_;
  std::int64_t level = batch_durable_ ? own_synchronous_ : std::min(own_synchronous_, kNormal);
  TRY(lease_->execute(fmt::format("PRAGMA synchronous = {}", level)));
  // The write lock from the start: a deferred batch could not wait for it at its first write.
  TRY(lease_->execute("BEGIN IMMEDIATE"));
  batch_ = batch;
  return {};
}

Result<void> ImportWriter::commit_batch() {
  TRY(lease_->execute("COMMIT"));
  batch_.reset();
  unsynced_ = !batch_durable_;
  return {};
}

void ImportWriter::release() {
  if (!lease_) return;
  if (batch_) (void)lease_->execute("ROLLBACK");
  (void)lease_->execute(fmt::format("PRAGMA synchronous = {}", own_synchronous_));
  batch_.reset();
  lease_.reset();
}

}  // namespace mendavor::imports
