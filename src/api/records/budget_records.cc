// The field tables of the budget routes' request records.
#include "api/records/budget_records.h"

#include "json/record.h"

namespace mendavor::json {
namespace {

constexpr Presence kOptional = Presence::Optional;
constexpr Presence kDefaulted = Presence::Defaulted;

}  // namespace

constexpr FieldDef<UpsertBody> kUpsertBodyFields[] = {
    field<&UpsertBody::company_id>("company_id", kOptional),
    field<&UpsertBody::fiscal_year>("fiscal_year"),
    field<&UpsertBody::account_id>("account_id"),
    field<&UpsertBody::month>("month"),
    field<&UpsertBody::amount>("amount"),
    field<&UpsertBody::note>("note", kOptional),
};
MENDAVOR_JSON_FIELDS(UpsertBody, kUpsertBodyFields)

constexpr FieldDef<BulkItem> kBulkItemFields[] = {
    field<&BulkItem::account_id>("account_id"),
    field<&BulkItem::month>("month"),
    field<&BulkItem::amount>("amount"),
    field<&BulkItem::note>("note", kOptional),
};
MENDAVOR_JSON_FIELDS(BulkItem, kBulkItemFields)

constexpr FieldDef<BulkBody> kBulkBodyFields[] = {
    field<&BulkBody::company_id>("company_id", kOptional),
    field<&BulkBody::fiscal_year>("fiscal_year"),
    field<&BulkBody::items>("items"),
};
MENDAVOR_JSON_FIELDS(BulkBody, kBulkBodyFields)

constexpr FieldDef<CopyFromBody> kCopyFromBodyFields[] = {
    field<&CopyFromBody::company_id>("company_id", kOptional),
    field<&CopyFromBody::source_year>("source_year"),
    field<&CopyFromBody::target_year>("target_year"),
    field<&CopyFromBody::multiplier>("multiplier", kOptional),
    field<&CopyFromBody::overwrite>("overwrite", kDefaulted),
};
MENDAVOR_JSON_FIELDS(CopyFromBody, kCopyFromBodyFields)

constexpr FieldDef<AlertParams> kAlertParamsFields[] = {
    field<&AlertParams::company_id>("company_id", kOptional),
    field<&AlertParams::year>("year"),
    field<&AlertParams::through_month>("through_month", kOptional),
    field<&AlertParams::to>("to", kOptional),
    field<&AlertParams::dry_run>("dry_run", kDefaulted),
};
MENDAVOR_JSON_FIELDS(AlertParams, kAlertParamsFields)

constexpr FieldDef<BudgetCellQuery> kBudgetCellQueryFields[] = {
    field<&BudgetCellQuery::company_id>("company_id", kOptional),
    field<&BudgetCellQuery::fiscal_year>("fiscal_year"),
    field<&BudgetCellQuery::account_id>("account_id"),
    field<&BudgetCellQuery::month>("month"),
};
MENDAVOR_JSON_FIELDS(BudgetCellQuery, kBudgetCellQueryFields)

constexpr FieldDef<VarianceQuery> kVarianceQueryFields[] = {
    field<&VarianceQuery::company_id>("company_id", kOptional),
    field<&VarianceQuery::year>("year"),
    field<&VarianceQuery::account_id>("account_id", kOptional),
};
MENDAVOR_JSON_FIELDS(VarianceQuery, kVarianceQueryFields)

}  // namespace mendavor::json
