// The field tables of the budget routes' request records.
#include "api/records/budget_records.h"

#include "json/record.h"

namespace mendavor::json {
namespace {

constexpr Presence kOptional = Presence::Optional;
constexpr Presence kDefaulted = Presence::Defaulted;

}  // namespace

const RecordDesc<UpsertBody>& Codec<UpsertBody>::desc() {
  static constexpr FieldDef<UpsertBody> kFields[] = {
      field<&UpsertBody::company_id>("company_id", kOptional),
      field<&UpsertBody::fiscal_year>("fiscal_year"),
      field<&UpsertBody::account_id>("account_id"),
      field<&UpsertBody::month>("month"),
      field<&UpsertBody::amount>("amount"),
      field<&UpsertBody::note>("note", kOptional),
  };
  static constexpr RecordDesc<UpsertBody> kDesc{"UpsertBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpsertBody)

const RecordDesc<BulkItem>& Codec<BulkItem>::desc() {
  static constexpr FieldDef<BulkItem> kFields[] = {
      field<&BulkItem::account_id>("account_id"),
      field<&BulkItem::month>("month"),
      field<&BulkItem::amount>("amount"),
      field<&BulkItem::note>("note", kOptional),
  };
  static constexpr RecordDesc<BulkItem> kDesc{"BulkItem", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkItem)

const RecordDesc<BulkBody>& Codec<BulkBody>::desc() {
  static constexpr FieldDef<BulkBody> kFields[] = {
      field<&BulkBody::company_id>("company_id", kOptional),
      field<&BulkBody::fiscal_year>("fiscal_year"),
      field<&BulkBody::items>("items"),
  };
  static constexpr RecordDesc<BulkBody> kDesc{"BulkBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkBody)

const RecordDesc<CopyFromBody>& Codec<CopyFromBody>::desc() {
  static constexpr FieldDef<CopyFromBody> kFields[] = {
      field<&CopyFromBody::company_id>("company_id", kOptional),
      field<&CopyFromBody::source_year>("source_year"),
      field<&CopyFromBody::target_year>("target_year"),
      field<&CopyFromBody::multiplier>("multiplier", kOptional),
      field<&CopyFromBody::overwrite>("overwrite", kDefaulted),
  };
  static constexpr RecordDesc<CopyFromBody> kDesc{"CopyFromBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CopyFromBody)

const RecordDesc<AlertParams>& Codec<AlertParams>::desc() {
  static constexpr FieldDef<AlertParams> kFields[] = {
      field<&AlertParams::company_id>("company_id", kOptional),
      field<&AlertParams::year>("year"),
      field<&AlertParams::through_month>("through_month", kOptional),
      field<&AlertParams::to>("to", kOptional),
      field<&AlertParams::dry_run>("dry_run", kDefaulted),
  };
  static constexpr RecordDesc<AlertParams> kDesc{"AlertParams", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(AlertParams)

const RecordDesc<BudgetCellQuery>& Codec<BudgetCellQuery>::desc() {
  static constexpr FieldDef<BudgetCellQuery> kFields[] = {
      field<&BudgetCellQuery::company_id>("company_id", kOptional),
      field<&BudgetCellQuery::fiscal_year>("fiscal_year"),
      field<&BudgetCellQuery::account_id>("account_id"),
      field<&BudgetCellQuery::month>("month"),
  };
  static constexpr RecordDesc<BudgetCellQuery> kDesc{"BudgetCellQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BudgetCellQuery)

const RecordDesc<VarianceQuery>& Codec<VarianceQuery>::desc() {
  static constexpr FieldDef<VarianceQuery> kFields[] = {
      field<&VarianceQuery::company_id>("company_id", kOptional),
      field<&VarianceQuery::year>("year"),
      field<&VarianceQuery::account_id>("account_id", kOptional),
  };
  static constexpr RecordDesc<VarianceQuery> kDesc{"VarianceQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(VarianceQuery)

}  // namespace mendavor::json
