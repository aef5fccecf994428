// The field tables of the fixed-asset records.
#include "api/routes/annual_report/fixed_asset_records.h"

#include "json/record.h"

namespace mendavor::json {

using annual_report::CreateFixedAssetBody;
using annual_report::FixedAsset;
using annual_report::UpdateFixedAssetBody;
using annual_report::store::DepreciationLine;
using annual_report::store::YearSchedule;
using api::annual_report::FixedAssetListQuery;

namespace {
// Optional fields: absent or null is empty; the array form still holds the element.
constexpr Presence kOptional = Presence::Optional;
}  // namespace

// Gives six fixed-asset records their JSON form: three requests that are read (the list's query
// and the bodies of create and update) and three answers that are written. Each table pairs a
// pointer to a member with its name on the wire, and the macro after the table ties it to its
// record. The quoted name is what clients see, so renaming the C++ member alone leaves the JSON as
// it was. An entry without `kOptional` is required.
constexpr FieldDef<FixedAssetListQuery> kFixedAssetListQueryFields[] = {
    field<&FixedAssetListQuery::company_id>("company_id", kOptional),
    field<&FixedAssetListQuery::category>("category", kOptional),
    field<&FixedAssetListQuery::year>("year", kOptional),
};
// With no parameters at all the query still reads, and its three members stay empty. With
// `year=2024` alone, list_fixed_assets passes 2024 on as `in_use_in` and an empty category.
MENDAVOR_JSON_FIELDS(FixedAssetListQuery, kFixedAssetListQueryFields)

constexpr FieldDef<CreateFixedAssetBody> kCreateFixedAssetBodyFields[] = {
    field<&CreateFixedAssetBody::company_id>("company_id", kOptional),
    field<&CreateFixedAssetBody::description>("description"),
    field<&CreateFixedAssetBody::category>("category", kOptional),
    field<&CreateFixedAssetBody::purchase_date>("purchase_date"),
    field<&CreateFixedAssetBody::purchase_price>("purchase_price"),
    field<&CreateFixedAssetBody::depreciation_method>("depreciation_method", kOptional),
    field<&CreateFixedAssetBody::depreciation_years>("depreciation_years", kOptional),
    field<&CreateFixedAssetBody::asset_account_id>("asset_account_id", kOptional),
    field<&CreateFixedAssetBody::accumulated_depreciation_account_id>("accumulated_depreciation_account_id", kOptional),
    field<&CreateFixedAssetBody::expense_account_id>("expense_account_id", kOptional),
    field<&CreateFixedAssetBody::disposed_date>("disposed_date", kOptional),
    field<&CreateFixedAssetBody::residual_value>("residual_value", kOptional),
    field<&CreateFixedAssetBody::notes>("notes", kOptional),
};
// Three of the thirteen entries are required: the description, the purchase date and the purchase
// price. So {"description":"Laptop","purchase_date":"2024-03-01","purchase_price":"1200.00"} is
// enough, with the price as a string. The array form goes by position and needs all thirteen
// elements, null for the ones left out, so an entry added in the middle shifts the later ones for
// those who send arrays.
MENDAVOR_JSON_FIELDS(CreateFixedAssetBody, kCreateFixedAssetBodyFields)

constexpr FieldDef<UpdateFixedAssetBody> kUpdateFixedAssetBodyFields[] = {
    field<&UpdateFixedAssetBody::id>("id"),
    field<&UpdateFixedAssetBody::company_id>("company_id", kOptional),
    field<&UpdateFixedAssetBody::description>("description", kOptional),
    field<&UpdateFixedAssetBody::category>("category", kOptional),
    field<&UpdateFixedAssetBody::purchase_date>("purchase_date", kOptional),
    field<&UpdateFixedAssetBody::purchase_price>("purchase_price", kOptional),
    field<&UpdateFixedAssetBody::depreciation_method>("depreciation_method", kOptional),
    field<&UpdateFixedAssetBody::depreciation_years>("depreciation_years", kOptional),
    field<&UpdateFixedAssetBody::asset_account_id>("asset_account_id", kOptional),
    field<&UpdateFixedAssetBody::accumulated_depreciation_account_id>("accumulated_depreciation_account_id", kOptional),
    field<&UpdateFixedAssetBody::expense_account_id>("expense_account_id", kOptional),
    field<&UpdateFixedAssetBody::disposed_date>("disposed_date", kOptional),
    field<&UpdateFixedAssetBody::residual_value>("residual_value", kOptional),
    field<&UpdateFixedAssetBody::notes>("notes", kOptional),
};
// Only `id` is required, since the store merges the rest with the stored row. Null reads the same
// as absent, so past this point a field sent as null cannot be told from one left out. `id` comes
// first, which puts `description` third in the array form and not second as in create.
MENDAVOR_JSON_FIELDS(UpdateFixedAssetBody, kUpdateFixedAssetBodyFields)

constexpr FieldDef<FixedAsset> kFixedAssetFields[] = {
    field<&FixedAsset::id>("id"),
    field<&FixedAsset::company_id>("company_id"),
    field<&FixedAsset::description>("description"),
    field<&FixedAsset::category>("category", kOptional),
    field<&FixedAsset::purchase_date>("purchase_date"),
    field<&FixedAsset::purchase_price>("purchase_price"),
    field<&FixedAsset::depreciation_method>("depreciation_method"),
    field<&FixedAsset::depreciation_years>("depreciation_years"),
    field<&FixedAsset::asset_account_id>("asset_account_id", kOptional),
    field<&FixedAsset::accumulated_depreciation_account_id>("accumulated_depreciation_account_id", kOptional),
    field<&FixedAsset::expense_account_id>("expense_account_id", kOptional),
    field<&FixedAsset::disposed_date>("disposed_date", kOptional),
    field<&FixedAsset::residual_value>("residual_value"),
    field<&FixedAsset::notes>("notes", kOptional),
};
// `kOptional` here marks what may be empty in a stored asset, and such a member is still written,
// as null. `company_id`, the depreciation method and years, and the residual value may be left out
// of a create body but are plain here, so the asset has to hold a value for each by the time it is
// answered.
MENDAVOR_JSON_FIELDS(FixedAsset, kFixedAssetFields)

constexpr FieldDef<DepreciationLine> kDepreciationLineFields[] = {
    field<&DepreciationLine::asset_id>("asset_id"),
    field<&DepreciationLine::description>("description"),
    field<&DepreciationLine::category>("category", kOptional),
    field<&DepreciationLine::purchase_date>("purchase_date"),
    field<&DepreciationLine::purchase_price>("purchase_price"),
    field<&DepreciationLine::residual_value>("residual_value"),
    field<&DepreciationLine::depreciation_method>("depreciation_method"),
    field<&DepreciationLine::depreciation_years>("depreciation_years"),
    field<&DepreciationLine::depreciation_this_year>("depreciation_this_year"),
    field<&DepreciationLine::accumulated_depreciation>("accumulated_depreciation"),
    field<&DepreciationLine::book_value_end_of_year>("book_value_end_of_year"),
    field<&DepreciationLine::months_in_year>("months_in_year"),
    field<&DepreciationLine::fully_depreciated>("fully_depreciated"),
};
// `category` is the one member that can be null. The asset's id goes out as `asset_id`, not `id`
// as in the register's own form, so a client joins the two answers on differently named members.
MENDAVOR_JSON_FIELDS(DepreciationLine, kDepreciationLineFields)

constexpr FieldDef<YearSchedule> kYearScheduleFields[] = {
    field<&YearSchedule::year>("year"),
    field<&YearSchedule::company_id>("company_id"),
    field<&YearSchedule::total_depreciation>("total_depreciation"),
    field<&YearSchedule::total_accumulated>("total_accumulated"),
    field<&YearSchedule::total_book_value>("total_book_value"),
    field<&YearSchedule::asset_count>("asset_count"),
    field<&YearSchedule::schedule>("schedule"),
};
// The answer of calculate_depreciation_schedule. post_year_depreciation writes
// `total_depreciation` and `asset_count` by hand under these same names, so a name changed here
// has to change there too if the two answers are to stay alike.
MENDAVOR_JSON_FIELDS(YearSchedule, kYearScheduleFields)

}  // namespace mendavor::json
