#include "api/records/domain_records.h"

#include "json/record.h"
#include "storage/sqlite_storage.h"

namespace mendavor::json {

namespace {
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;
}  // namespace

const RecordDesc<TransactionLine>& Codec<TransactionLine>::desc() {
  static constexpr FieldDef<TransactionLine> kFields[] = {
      field<&TransactionLine::line_nr>("line_nr"),
      field<&TransactionLine::account_id>("account_id"),
      field<&TransactionLine::doc_ref>("doc_ref", kOptional),
      field<&TransactionLine::effective_date>("effective_date"),
      field<&TransactionLine::description>("description"),
      field<&TransactionLine::amount>("amount"),
      field<&TransactionLine::debit_credit>("debit_credit"),
      field<&TransactionLine::relation_id>("relation_id", kOptional),
      field<&TransactionLine::invoice_ref>("invoice_ref", kOptional),
      field<&TransactionLine::base_amount>("base_amount", kOptionalDefaulted, Omit::WhenEmpty),
  };
  static constexpr RecordDesc<TransactionLine> kDesc{"TransactionLine", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TransactionLine)

const RecordDesc<Transaction>& Codec<Transaction>::desc() {
  static constexpr FieldDef<Transaction> kFields[] = {
      field<&Transaction::company_id>("company_id"),
      field<&Transaction::id>("id"),
      field<&Transaction::journal_id>("journal_id"),
      field<&Transaction::description>("description"),
      field<&Transaction::period_number>("period_number"),
      field<&Transaction::fiscal_year>("fiscal_year"),
      field<&Transaction::date>("date"),
      field<&Transaction::lines>("lines"),
      field<&Transaction::currency>("currency", kOptionalDefaulted, Omit::WhenEmpty),
      field<&Transaction::exchange_rate>("exchange_rate", kOptionalDefaulted, Omit::WhenEmpty),
      field<&Transaction::reverses_id>("reverses_id", kOptionalDefaulted, Omit::WhenEmpty),
  };
  static constexpr RecordDesc<Transaction> kDesc{"Transaction", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(Transaction)

const RecordDesc<Journal>& Codec<Journal>::desc() {
  static constexpr FieldDef<Journal> kFields[] = {
      field<&Journal::company_id>("company_id"),
      field<&Journal::id>("id"),
      field<&Journal::description>("description"),
      field<&Journal::journal_type>("journal_type"),
  };
  static constexpr RecordDesc<Journal> kDesc{"Journal", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(Journal)

const RecordDesc<LedgerAccount>& Codec<LedgerAccount>::desc() {
  static constexpr FieldDef<LedgerAccount> kFields[] = {
      field<&LedgerAccount::company_id>("company_id"),
      field<&LedgerAccount::id>("id"),
      field<&LedgerAccount::description>("description"),
      field<&LedgerAccount::account_type>("account_type"),
      field<&LedgerAccount::category>("category", kOptionalDefaulted),
      field<&LedgerAccount::rgs_code>("rgs_code", kOptionalDefaulted),
  };
  static constexpr RecordDesc<LedgerAccount> kDesc{"LedgerAccount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(LedgerAccount)

const RecordDesc<storage::AccountBalance>& Codec<storage::AccountBalance>::desc() {
  using storage::AccountBalance;
  static constexpr FieldDef<AccountBalance> kFields[] = {
      field<&AccountBalance::account_id>("account_id"),
      field<&AccountBalance::description>("description"),
      field<&AccountBalance::account_type>("account_type"),
      field<&AccountBalance::debit>("debit"),
      field<&AccountBalance::credit>("credit"),
      field<&AccountBalance::balance>("balance"),
  };
  static constexpr RecordDesc<AccountBalance> kDesc{"AccountBalance", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(storage::AccountBalance)

const RecordDesc<Address>& Codec<Address>::desc() {
  static constexpr FieldDef<Address> kFields[] = {
      field<&Address::street>("street"),
      field<&Address::city>("city"),
      field<&Address::postal_code>("postal_code"),
      field<&Address::country>("country"),
  };
  static constexpr RecordDesc<Address> kDesc{"Address", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(Address)

const RecordDesc<BankAccount>& Codec<BankAccount>::desc() {
  static constexpr FieldDef<BankAccount> kFields[] = {
      field<&BankAccount::account_nr>("account_nr"),
      field<&BankAccount::bank_id>("bank_id", kOptional),
  };
  static constexpr RecordDesc<BankAccount> kDesc{"BankAccount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BankAccount)

const RecordDesc<Relation>& Codec<Relation>::desc() {
  static constexpr FieldDef<Relation> kFields[] = {
      field<&Relation::company_id>("company_id"),
      field<&Relation::id>("id"),
      field<&Relation::name>("name"),
      field<&Relation::contact>("contact", kOptional),
      field<&Relation::telephone>("telephone", kOptional),
      field<&Relation::fax>("fax", kOptional),
      field<&Relation::email>("email", kOptional),
      field<&Relation::website>("website", kOptional),
      field<&Relation::commerce_nr>("commerce_nr", kOptional),
      field<&Relation::tax_registration_country>("tax_registration_country"),
      field<&Relation::tax_ident>("tax_ident", kOptional),
      field<&Relation::street_address>("street_address"),
      field<&Relation::postal_address>("postal_address", kOptional),
      field<&Relation::bank_accounts>("bank_accounts"),
  };
  static constexpr RecordDesc<Relation> kDesc{"Relation", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(Relation)

const RecordDesc<VatCode>& Codec<VatCode>::desc() {
  static constexpr FieldDef<VatCode> kFields[] = {
      field<&VatCode::company_id>("company_id"),
      field<&VatCode::id>("id"),
      field<&VatCode::description>("description"),
      field<&VatCode::rate>("rate"),
      field<&VatCode::to_pay_account_id>("to_pay_account_id", kOptional),
      field<&VatCode::to_claim_account_id>("to_claim_account_id", kOptional),
  };
  static constexpr RecordDesc<VatCode> kDesc{"VatCode", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(VatCode)

const RecordDesc<FiscalPeriod>& Codec<FiscalPeriod>::desc() {
  static constexpr FieldDef<FiscalPeriod> kFields[] = {
      field<&FiscalPeriod::company_id>("company_id"),
      field<&FiscalPeriod::fiscal_year>("fiscal_year"),
      field<&FiscalPeriod::period_number>("period_number"),
      field<&FiscalPeriod::description>("description"),
      field<&FiscalPeriod::start_date>("start_date"),
      field<&FiscalPeriod::end_date>("end_date"),
      field<&FiscalPeriod::status>("status"),
  };
  static constexpr RecordDesc<FiscalPeriod> kDesc{"FiscalPeriod", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(FiscalPeriod)

}  // namespace mendavor::json
