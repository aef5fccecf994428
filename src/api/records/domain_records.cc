#include "api/records/domain_records.h"

#include "json/record.h"
#include "ledger/books.h"

namespace mendavor::json {

namespace {
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;
}  // namespace

constexpr FieldDef<TransactionLine> kTransactionLineFields[] = {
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
MENDAVOR_JSON_FIELDS(TransactionLine, kTransactionLineFields)

constexpr FieldDef<Transaction> kTransactionFields[] = {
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
MENDAVOR_JSON_FIELDS(Transaction, kTransactionFields)

constexpr FieldDef<Journal> kJournalFields[] = {
    field<&Journal::company_id>("company_id"),
    field<&Journal::id>("id"),
    field<&Journal::description>("description"),
    field<&Journal::journal_type>("journal_type"),
};
MENDAVOR_JSON_FIELDS(Journal, kJournalFields)

constexpr FieldDef<LedgerAccount> kLedgerAccountFields[] = {
    field<&LedgerAccount::company_id>("company_id"),
    field<&LedgerAccount::id>("id"),
    field<&LedgerAccount::description>("description"),
    field<&LedgerAccount::account_type>("account_type"),
    field<&LedgerAccount::category>("category", kOptionalDefaulted),
    field<&LedgerAccount::rgs_code>("rgs_code", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(LedgerAccount, kLedgerAccountFields)

constexpr FieldDef<ledger::AccountBalance> kAccountBalanceFields[] = {
    field<&ledger::AccountBalance::account_id>("account_id"),
    field<&ledger::AccountBalance::description>("description"),
    field<&ledger::AccountBalance::account_type>("account_type"),
    field<&ledger::AccountBalance::debit>("debit"),
    field<&ledger::AccountBalance::credit>("credit"),
    field<&ledger::AccountBalance::balance>("balance"),
};
MENDAVOR_JSON_FIELDS(ledger::AccountBalance, kAccountBalanceFields)

constexpr FieldDef<Address> kAddressFields[] = {
    field<&Address::street>("street"),
    field<&Address::city>("city"),
    field<&Address::postal_code>("postal_code"),
    field<&Address::country>("country"),
};
MENDAVOR_JSON_FIELDS(Address, kAddressFields)

constexpr FieldDef<BankAccount> kBankAccountFields[] = {
    field<&BankAccount::account_nr>("account_nr"),
    field<&BankAccount::bank_id>("bank_id", kOptional),
};
MENDAVOR_JSON_FIELDS(BankAccount, kBankAccountFields)

constexpr FieldDef<Relation> kRelationFields[] = {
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
MENDAVOR_JSON_FIELDS(Relation, kRelationFields)

constexpr FieldDef<VatCode> kVatCodeFields[] = {
    field<&VatCode::company_id>("company_id"),
    field<&VatCode::id>("id"),
    field<&VatCode::description>("description"),
    field<&VatCode::rate>("rate"),
    field<&VatCode::to_pay_account_id>("to_pay_account_id", kOptional),
    field<&VatCode::to_claim_account_id>("to_claim_account_id", kOptional),
};
MENDAVOR_JSON_FIELDS(VatCode, kVatCodeFields)

constexpr FieldDef<FiscalPeriod> kFiscalPeriodFields[] = {
    field<&FiscalPeriod::company_id>("company_id"),
    field<&FiscalPeriod::fiscal_year>("fiscal_year"),
    field<&FiscalPeriod::period_number>("period_number"),
    field<&FiscalPeriod::description>("description"),
    field<&FiscalPeriod::start_date>("start_date"),
    field<&FiscalPeriod::end_date>("end_date"),
    field<&FiscalPeriod::status>("status"),
};
MENDAVOR_JSON_FIELDS(FiscalPeriod, kFiscalPeriodFields)

}  // namespace mendavor::json
