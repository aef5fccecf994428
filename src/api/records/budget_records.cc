// The field tables of the budget routes' request records and of their answers.
#include "api/records/budget_records.h"

#include "json/record.h"
#include "json/written_member.h"

namespace mendavor::json {

using namespace budgets;  // NOLINT(google-build-using-namespace): the records written here

namespace {

// Optional accepts an absent key as well as null, and the member stays empty so that the handler
// can pick the fallback. Defaulted is for plain members such as a bool: an absent key keeps the
// member's initial value, while null is refused because there is no empty state to hold it.
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kDefaulted = Presence::Defaulted;

// The months of an account's variance, each with its number (1 to 12).
constexpr FieldDef<AccountVariance> variance_months() {
  // The month number is not stored in the account; it follows from the position in the array. A
  // plain field entry could not add it, so this entry supplies its own writer.
  return written_member<AccountVariance>("months", [](Writer& w, const AccountVariance& account) {
    w.begin_array();
    for (std::size_t m = 0; m < account.months.size(); ++m) {
      w.begin_object();
      w.key("month");
      // The index starts at 0 and the wire number at 1, so months[0] is written as month 1 and
      // months[11] as month 12. The array must therefore be in calendar order without gaps.
      w.integer(static_cast<std::int64_t>(m + 1));
      w.key("budget");
      // Going through the Decimal codec gives these amounts the same decimal string form as the
      // totals beside them, instead of a JSON number.
      Codec<Decimal>::write(w, account.months[m].budget);
      w.key("actual");
      Codec<Decimal>::write(w, account.months[m].actual);
      w.key("variance");
      Codec<Decimal>::write(w, account.months[m].variance);
      w.end_object();
    }
    w.end_array();
  });
}

}  // namespace

// The cell is a nested struct in C++ but flat on the wire: field_in reaches through `cell`, so
// account_id and month stand next to fiscal_year and there is no "cell" key. In the array form one
// cell reads [null,2025,"8000",3,"100.00",null].
constexpr FieldDef<UpsertBody> kUpsertBodyFields[] = {
    field<&UpsertBody::company_id>("company_id", kOptional),
    field<&UpsertBody::fiscal_year>("fiscal_year"),
    field_in<&UpsertBody::cell, &CellInput::account_id>("account_id"),
    field_in<&UpsertBody::cell, &CellInput::month>("month"),
    field_in<&UpsertBody::cell, &CellInput::amount>("amount"),
    field_in<&UpsertBody::cell, &CellInput::note>("note", kOptional),
};
MENDAVOR_JSON_FIELDS(UpsertBody, kUpsertBodyFields)

constexpr FieldDef<CellInput> kCellInputFields[] = {
    field<&CellInput::account_id>("account_id"),
    field<&CellInput::month>("month"),
    field<&CellInput::amount>("amount"),
    field<&CellInput::note>("note", kOptional),
};
// The same four cell fields as in the single upsert, here as an object of their own for the items
// of a bulk body. A new cell field has to be added to both tables. Messages call the type
// "BulkItem", not by its C++ name.
MENDAVOR_JSON_NAMED_FIELDS(CellInput, "BulkItem", kCellInputFields)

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
// In the array form a skipped multiplier still needs its place: [null,2024,2025,null,true] copies
// 2024 to 2025 with overwrite on. Without the second null, true would land on the multiplier.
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
// Only the company may be left out. The year, account and month are required, so a delete with a
// forgotten key is refused instead of running with the struct's initial zero or empty text.
MENDAVOR_JSON_FIELDS(BudgetCellQuery, kBudgetCellQueryFields)

constexpr FieldDef<VarianceQuery> kVarianceQueryFields[] = {
    field<&VarianceQuery::company_id>("company_id", kOptional),
    field<&VarianceQuery::year>("year"),
    field<&VarianceQuery::account_id>("account_id", kOptional),
};
MENDAVOR_JSON_FIELDS(VarianceQuery, kVarianceQueryFields)

constexpr FieldDef<BudgetCell> kBudgetCellFields[] = {
    field<&BudgetCell::account_id>("account_id"),
    field<&BudgetCell::month>("month"),
    field<&BudgetCell::amount>("amount"),
    field<&BudgetCell::note>("note", kOptional),
};
MENDAVOR_JSON_FIELDS(BudgetCell, kBudgetCellFields)

constexpr FieldDef<BudgetYear> kBudgetYearFields[] = {
    field<&BudgetYear::year>("year"),
    field<&BudgetYear::items>("items"),
};
MENDAVOR_JSON_FIELDS(BudgetYear, kBudgetYearFields)

constexpr FieldDef<AccountVariance> kAccountVarianceFields[] = {
    field<&AccountVariance::account_id>("account_id"),
    field<&AccountVariance::description>("description"),
    variance_months(),
    field<&AccountVariance::budget_total>("budget_total"),
    field<&AccountVariance::actual_total>("actual_total"),
    field<&AccountVariance::variance_total>("variance_total"),
};
// The months entry stands third, which places the array between the description and the totals in
// the answer. Its writer is the function above; the account's other members are plain fields.
MENDAVOR_JSON_FIELDS(AccountVariance, kAccountVarianceFields)

constexpr FieldDef<BudgetVariance> kBudgetVarianceFields[] = {
    field<&BudgetVariance::year>("year"),
    field<&BudgetVariance::items>("items"),
};
MENDAVOR_JSON_FIELDS(BudgetVariance, kBudgetVarianceFields)

constexpr FieldDef<BudgetAlertRow> kBudgetAlertRowFields[] = {
    field<&BudgetAlertRow::account_id>("account_id"), field<&BudgetAlertRow::description>("description"),
    field<&BudgetAlertRow::budget>("budget"),         field<&BudgetAlertRow::actual>("actual"),
    field<&BudgetAlertRow::pct_used>("pct_used"),
};
MENDAVOR_JSON_FIELDS(BudgetAlertRow, kBudgetAlertRowFields)

constexpr FieldDef<BudgetAlertReport> kBudgetAlertReportFields[] = {
    field<&BudgetAlertReport::status>("status"),
    field<&BudgetAlertReport::count>("count"),
    field<&BudgetAlertReport::to>("to", kOptional, Omit::WhenEmpty),
    field<&BudgetAlertReport::items>("items"),
};
// The "to" key is left out altogether when there is no recipient, so clients must test for its
// presence and not only for null.
MENDAVOR_JSON_FIELDS(BudgetAlertReport, kBudgetAlertReportFields)

}  // namespace mendavor::json
