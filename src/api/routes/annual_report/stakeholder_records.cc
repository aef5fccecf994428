// The field tables of the stakeholder, profit-share and capital-mutation records.
#include "api/routes/annual_report/stakeholder_records.h"

#include "json/record.h"

namespace mendavor::json {

using annual_report::BookCorrectionBody;
using annual_report::BookVoorraadMutationBody;
using annual_report::CreateStakeholderBody;
using annual_report::ProfitShareRow;
using annual_report::Stakeholder;
using annual_report::UpdateStakeholderBody;

namespace {
// Optional fields: absent or null is empty; the array form still holds the element.
constexpr Presence kOptional = Presence::Optional;
}  // namespace

// The order of the entries is part of the contract, because a body may also come as a JSON array
// read by position: here eight elements, from `company_id` to `sort_order`. Moving an entry, or
// adding one in the middle, shifts what array clients send. Only `name` must be given.
constexpr FieldDef<CreateStakeholderBody> kCreateStakeholderBodyFields[] = {
    field<&CreateStakeholderBody::company_id>("company_id", kOptional),
    field<&CreateStakeholderBody::name>("name"),
    field<&CreateStakeholderBody::role>("role", kOptional),
    field<&CreateStakeholderBody::share_pct>("share_pct", kOptional),
    field<&CreateStakeholderBody::capital_account_id>("capital_account_id", kOptional),
    field<&CreateStakeholderBody::current_account_id>("current_account_id", kOptional),
    field<&CreateStakeholderBody::interest_rate_pct>("interest_rate_pct", kOptional),
    field<&CreateStakeholderBody::sort_order>("sort_order", kOptional),
};
// Ties the table to the record whose codec the header declares. It has to follow the table it
// names.
MENDAVOR_JSON_FIELDS(CreateStakeholderBody, kCreateStakeholderBodyFields)

constexpr FieldDef<UpdateStakeholderBody> kUpdateStakeholderBodyFields[] = {
    field<&UpdateStakeholderBody::id>("id"),
    field<&UpdateStakeholderBody::company_id>("company_id", kOptional),
    field<&UpdateStakeholderBody::name>("name", kOptional),
    field<&UpdateStakeholderBody::role>("role", kOptional),
    field<&UpdateStakeholderBody::share_pct>("share_pct", kOptional),
    field<&UpdateStakeholderBody::capital_account_id>("capital_account_id", kOptional),
    field<&UpdateStakeholderBody::current_account_id>("current_account_id", kOptional),
    field<&UpdateStakeholderBody::interest_rate_pct>("interest_rate_pct", kOptional),
    field<&UpdateStakeholderBody::sort_order>("sort_order", kOptional),
};
// Only `id` is required. A field left out and a field sent as null both arrive empty, so the store
// can't tell the two apart when it merges the body with the stored row.
MENDAVOR_JSON_FIELDS(UpdateStakeholderBody, kUpdateStakeholderBodyFields)

constexpr FieldDef<BookCorrectionBody> kBookCorrectionBodyFields[] = {
    field<&BookCorrectionBody::company_id>("company_id", kOptional),
    field<&BookCorrectionBody::fiscal_year>("fiscal_year"),
    field<&BookCorrectionBody::stakeholder_id>("stakeholder_id"),
    field<&BookCorrectionBody::target_opening_balance>("target_opening_balance"),
    field<&BookCorrectionBody::target_account_id>("target_account_id", kOptional),
    field<&BookCorrectionBody::offset_account_id>("offset_account_id"),
    field<&BookCorrectionBody::description>("description", kOptional),
    field<&BookCorrectionBody::journal_id>("journal_id", kOptional),
};
// `offset_account_id` is required although it follows the optional `target_account_id`. In the
// array form an unused target account therefore still needs its null in the fifth place, so that
// the offset account stays the sixth of the eight elements.
MENDAVOR_JSON_FIELDS(BookCorrectionBody, kBookCorrectionBodyFields)

constexpr FieldDef<BookVoorraadMutationBody> kBookVoorraadMutationBodyFields[] = {
    field<&BookVoorraadMutationBody::company_id>("company_id", kOptional),
    field<&BookVoorraadMutationBody::fiscal_year>("fiscal_year"),
    field<&BookVoorraadMutationBody::voorraad_account_id>("voorraad_account_id"),
    field<&BookVoorraadMutationBody::kostprijs_account_id>("kostprijs_account_id"),
    field<&BookVoorraadMutationBody::target_closing_balance>("target_closing_balance", kOptional),
    field<&BookVoorraadMutationBody::mutation_amount>("mutation_amount", kOptional),
    field<&BookVoorraadMutationBody::period_number>("period_number", kOptional),
    field<&BookVoorraadMutationBody::journal_id>("journal_id", kOptional),
    field<&BookVoorraadMutationBody::description>("description", kOptional),
};
// `target_closing_balance` and `mutation_amount` are both optional, so reading succeeds with one,
// both or neither. The table does not choose between them; that is left to the code that takes the
// record. The array form has nine elements.
MENDAVOR_JSON_FIELDS(BookVoorraadMutationBody, kBookVoorraadMutationBodyFields)

constexpr FieldDef<Stakeholder> kStakeholderFields[] = {
    field<&Stakeholder::id>("id"),
    field<&Stakeholder::company_id>("company_id"),
    field<&Stakeholder::name>("name"),
    field<&Stakeholder::role>("role"),
    field<&Stakeholder::share_pct>("share_pct"),
    field<&Stakeholder::capital_account_id>("capital_account_id", kOptional),
    field<&Stakeholder::current_account_id>("current_account_id", kOptional),
    field<&Stakeholder::interest_rate_pct>("interest_rate_pct", kOptional),
    field<&Stakeholder::sort_order>("sort_order"),
};
// The three optional members have no Omit setting, so their keys stay in the output even when
// empty. Clients can count on the same nine keys for each stakeholder.
MENDAVOR_JSON_FIELDS(Stakeholder, kStakeholderFields)

constexpr FieldDef<ProfitShareRow> kProfitShareRowFields[] = {
    field<&ProfitShareRow::id>("id", kOptional),
    field<&ProfitShareRow::company_id>("company_id", kOptional),
    field<&ProfitShareRow::stakeholder_id>("stakeholder_id"),
    field<&ProfitShareRow::fiscal_year>("fiscal_year"),
    field<&ProfitShareRow::share_pct>("share_pct"),
    field<&ProfitShareRow::fixed_interest_amount>("fixed_interest_amount", kOptional),
    field<&ProfitShareRow::notes>("notes", kOptional, Omit::WhenEmpty),
};
// One table serves both directions, which is why `id` and `company_id` are optional: a body to be
// saved may lack them. `notes` alone has Omit::WhenEmpty, so a row without notes has no such key,
// whereas an empty `fixed_interest_amount` keeps its key.
MENDAVOR_JSON_FIELDS(ProfitShareRow, kProfitShareRowFields)

}  // namespace mendavor::json
