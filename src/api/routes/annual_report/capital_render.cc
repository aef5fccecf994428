// The field tables of the capital-mutation routes' answers.
#include "api/routes/annual_report/capital_render.h"

#include "json/record.h"

namespace mendavor::json {

using annual_report::CapitalCorrectionDone;
using annual_report::CapitalOverview;
using annual_report::CapitalPartnerLine;
using annual_report::InventoryMutationDone;

namespace {
// Written only when the outcome has it.
constexpr Presence kOptional = Presence::Optional;
// Works together with kOptional: that one lets a member be empty, this one then drops its key
// instead of writing null. A field marked kOptional alone keeps its key.
constexpr Omit kOmitted = Omit::WhenEmpty;
}  // namespace

// The first four keys appear in every line, while the other eight are decided one by one, each by
// its own member. A line holding just an `error` therefore has five keys. Nothing here ties
// `error` to missing amounts; that is up to the code filling the line.
constexpr FieldDef<CapitalPartnerLine> kCapitalPartnerLineFields[] = {
    field<&CapitalPartnerLine::stakeholder_id>("stakeholder_id"),
    field<&CapitalPartnerLine::name>("name"),
    field<&CapitalPartnerLine::role>("role"),
    field<&CapitalPartnerLine::share_pct>("share_pct"),
    field<&CapitalPartnerLine::error>("error", kOptional, kOmitted),
    field<&CapitalPartnerLine::account_ids>("account_ids", kOptional, kOmitted),
    field<&CapitalPartnerLine::opening_balance>("opening_balance", kOptional, kOmitted),
    field<&CapitalPartnerLine::withdrawals>("withdrawals", kOptional, kOmitted),
    field<&CapitalPartnerLine::contributions>("contributions", kOptional, kOmitted),
    field<&CapitalPartnerLine::interest_allowance>("interest_allowance", kOptional, kOmitted),
    field<&CapitalPartnerLine::profit_share_amount>("profit_share_amount", kOptional, kOmitted),
    field<&CapitalPartnerLine::closing_balance>("closing_balance", kOptional, kOmitted),
};
// A missing key means the line has no such figure, which clients must not read as an amount of
// zero.
MENDAVOR_JSON_FIELDS(CapitalPartnerLine, kCapitalPartnerLineFields)

constexpr FieldDef<CapitalOverview> kCapitalOverviewFields[] = {
    field<&CapitalOverview::fiscal_year>("fiscal_year"),
    field<&CapitalOverview::net_result>("net_result"),
    field<&CapitalOverview::partners>("partners"),
};
// Each element of `partners` is written through the table above, and the key itself has no omit
// rule, so it is part of every overview.
MENDAVOR_JSON_FIELDS(CapitalOverview, kCapitalOverviewFields)

constexpr FieldDef<CapitalCorrectionDone> kCapitalCorrectionDoneFields[] = {
    field<&CapitalCorrectionDone::status>("status"),
    field<&CapitalCorrectionDone::transaction_id>("transaction_id", kOptional, kOmitted),
    field<&CapitalCorrectionDone::current_opening_balance>("current_opening_balance", kOptional, kOmitted),
    field<&CapitalCorrectionDone::current_opening_balance_before>("current_opening_balance_before", kOptional,
                                                                  kOmitted),
    field<&CapitalCorrectionDone::target_opening_balance>("target_opening_balance"),
    field<&CapitalCorrectionDone::correction_amount>("correction_amount"),
    field<&CapitalCorrectionDone::target_account_id>("target_account_id", kOptional, kOmitted),
    field<&CapitalCorrectionDone::offset_account_id>("offset_account_id", kOptional, kOmitted),
};
// Shapes only a correction's own outcome; booked_or_warning sends a duplicate warning through
// duplicate_warning_answer instead. `status`, the target and the correction amount are always
// there, so clients should test for `transaction_id` before using it.
MENDAVOR_JSON_FIELDS(CapitalCorrectionDone, kCapitalCorrectionDoneFields)

constexpr FieldDef<InventoryMutationDone> kInventoryMutationDoneFields[] = {
    field<&InventoryMutationDone::status>("status"),
    field<&InventoryMutationDone::transaction_id>("transaction_id", kOptional, kOmitted),
    field<&InventoryMutationDone::current_closing_balance>("current_closing_balance", kOptional, kOmitted),
    field<&InventoryMutationDone::current_closing_balance_before>("current_closing_balance_before", kOptional,
                                                                  kOmitted),
    field<&InventoryMutationDone::target_closing_balance>("target_closing_balance", kOptional),
    field<&InventoryMutationDone::correction_amount>("correction_amount"),
    field<&InventoryMutationDone::voorraad_account_id>("voorraad_account_id", kOptional, kOmitted),
    field<&InventoryMutationDone::kostprijs_account_id>("kostprijs_account_id", kOptional, kOmitted),
};
// `target_closing_balance` deliberately lacks kOmitted: adding it would turn null into a missing
// key. The account keys are part of the JSON clients read, so renaming them changes the answer.
MENDAVOR_JSON_FIELDS(InventoryMutationDone, kInventoryMutationDoneFields)

}  // namespace mendavor::json
