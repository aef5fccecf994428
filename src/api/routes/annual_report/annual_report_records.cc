// The field tables of the annual report records.
#include "api/routes/annual_report/annual_report_records.h"

#include "json/record.h"

namespace mendavor::json {

using annual_report::AnnualReportSection;
using annual_report::CreateSectionBody;
using annual_report::ReorderItem;
using annual_report::SectionAccount;
using annual_report::UpdateSectionBody;
using api::annual_report::AddSectionAccountBody;
using api::annual_report::AnnualReportQuery;
using api::annual_report::ApplyTemplateQuery;
using api::annual_report::AutoAssignBody;
using api::annual_report::BulkMappingBody;
using api::annual_report::BulkMappingItem;
using api::annual_report::ConfigExportQuery;
using api::annual_report::ConfigImportBody;
using api::annual_report::MultiYearQuery;
using api::annual_report::RemoveSectionAccountQuery;
using api::annual_report::ReorderBody;
using api::annual_report::SectionAccountsQuery;
using api::annual_report::SectionListQuery;
using api::annual_report::TextDefaultsQuery;
using api::annual_report::UpsertTextBody;

namespace {
// Optional fields: absent or null is empty; the array form still holds the element.
constexpr Presence kOptional = Presence::Optional;
}  // namespace

// Both members are optionals rather than plain strings, so a `company_id` sent empty stays apart
// from one left out.
constexpr FieldDef<SectionListQuery> kSectionListQueryFields[] = {
    field<&SectionListQuery::company_id>("company_id", kOptional),
    field<&SectionListQuery::parent>("parent", kOptional),
};
// Ties the table to the record the header announces. The compiler checks each member pointer, but
// the quoted key is free text, so a typo there only shows in requests.
MENDAVOR_JSON_FIELDS(SectionListQuery, kSectionListQueryFields)

constexpr FieldDef<CreateSectionBody> kCreateSectionBodyFields[] = {
    field<&CreateSectionBody::company_id>("company_id", kOptional),
    field<&CreateSectionBody::parent>("parent"),
    field<&CreateSectionBody::label>("label"),
    field<&CreateSectionBody::sort_order>("sort_order", kOptional),
    field<&CreateSectionBody::show_detail>("show_detail", kOptional),
    field<&CreateSectionBody::calculated>("calculated", kOptional),
    field<&CreateSectionBody::calculated_formula>("calculated_formula", kOptional),
};
// The shortest object gives `parent` and `label`; as an array the same request still needs seven
// elements, null in each unused place.
MENDAVOR_JSON_FIELDS(CreateSectionBody, kCreateSectionBodyFields)

constexpr FieldDef<UpdateSectionBody> kUpdateSectionBodyFields[] = {
    field<&UpdateSectionBody::id>("id"),
    field<&UpdateSectionBody::company_id>("company_id", kOptional),
    field<&UpdateSectionBody::parent>("parent", kOptional),
    field<&UpdateSectionBody::label>("label", kOptional),
    field<&UpdateSectionBody::sort_order>("sort_order", kOptional),
    field<&UpdateSectionBody::show_detail>("show_detail", kOptional),
    field<&UpdateSectionBody::calculated>("calculated", kOptional),
    field<&UpdateSectionBody::calculated_formula>("calculated_formula", kOptional),
};
// Here `id` comes first and the company second, unlike in the create body, which matters to the
// array form. A null `calculated_formula` arrives just like one left out.
MENDAVOR_JSON_FIELDS(UpdateSectionBody, kUpdateSectionBodyFields)

constexpr FieldDef<ReorderItem> kReorderItemFields[] = {
    field<&ReorderItem::id>("id"),
    field<&ReorderItem::sort_order>("sort_order"),
};
// Both keys are required, so an item without `sort_order` is refused instead of being read as 0.
MENDAVOR_JSON_FIELDS(ReorderItem, kReorderItemFields)

constexpr FieldDef<ReorderBody> kReorderBodyFields[] = {
    field<&ReorderBody::company_id>("company_id", kOptional),
    field<&ReorderBody::items>("items"),
};
// Items carry no company of their own: one `company_id` covers the whole reordering.
MENDAVOR_JSON_FIELDS(ReorderBody, kReorderBodyFields)

constexpr FieldDef<SectionAccountsQuery> kSectionAccountsQueryFields[] = {
    field<&SectionAccountsQuery::section_id>("section_id"),
    field<&SectionAccountsQuery::company_id>("company_id", kOptional),
};
// The struct's initial 0 for `section_id` never stands in for a missing key, because the entry is
// required.
MENDAVOR_JSON_FIELDS(SectionAccountsQuery, kSectionAccountsQueryFields)

constexpr FieldDef<RemoveSectionAccountQuery> kRemoveSectionAccountQueryFields[] = {
    field<&RemoveSectionAccountQuery::section_id>("section_id"),
    field<&RemoveSectionAccountQuery::account_id>("account_id"),
    field<&RemoveSectionAccountQuery::company_id>("company_id", kOptional),
};
// A placement is named by the section and account together. `account_id` is text, so "0400" keeps
// its leading zero.
MENDAVOR_JSON_FIELDS(RemoveSectionAccountQuery, kRemoveSectionAccountQueryFields)

constexpr FieldDef<AddSectionAccountBody> kAddSectionAccountBodyFields[] = {
    field<&AddSectionAccountBody::company_id>("company_id", kOptional),
    field<&AddSectionAccountBody::section_id>("section_id"),
    field<&AddSectionAccountBody::account_id>("account_id"),
    field<&AddSectionAccountBody::sub_label>("sub_label", kOptional),
    field<&AddSectionAccountBody::sort_order>("sort_order", kOptional),
};
// An absent `sort_order` is left empty here; the 0 is filled in after decoding. As an array,
// section 12 and account "4000" read [null, 12, "4000", null, null].
MENDAVOR_JSON_FIELDS(AddSectionAccountBody, kAddSectionAccountBodyFields)

constexpr FieldDef<BulkMappingItem> kBulkMappingItemFields[] = {
    field<&BulkMappingItem::section_id>("section_id"),
    field<&BulkMappingItem::company_id>("company_id", kOptional),
    field<&BulkMappingItem::account_id>("account_id"),
    field<&BulkMappingItem::sub_label>("sub_label", kOptional),
    field<&BulkMappingItem::sort_order>("sort_order", kOptional),
};
// The section precedes the company here, the reverse of the single add, so the same placement as
// an array is [12, null, "4000", null, null]. Swapping entries would break such callers.
MENDAVOR_JSON_FIELDS(BulkMappingItem, kBulkMappingItemFields)

constexpr FieldDef<BulkMappingBody> kBulkMappingBodyFields[] = {
    field<&BulkMappingBody::company_id>("company_id", kOptional),
    field<&BulkMappingBody::mappings>("mappings"),
};
// Decoding does not hand the body's company down to the items. With "b1" on the body, one item
// without a company and one with "b2", the second keeps "b2" and the first stays empty until the
// mappings are processed.
MENDAVOR_JSON_FIELDS(BulkMappingBody, kBulkMappingBodyFields)

constexpr FieldDef<UpsertTextBody> kUpsertTextBodyFields[] = {
    field<&UpsertTextBody::company_id>("company_id", kOptional),
    field<&UpsertTextBody::key>("key"),
    field<&UpsertTextBody::value>("value"),
};
// To store a blank text, send "" as `value`; the member is a plain string and has no empty state
// for null.
MENDAVOR_JSON_FIELDS(UpsertTextBody, kUpsertTextBodyFields)

constexpr FieldDef<TextDefaultsQuery> kTextDefaultsQueryFields[] = {
    field<&TextDefaultsQuery::legal_form>("legal_form"),
};
// The only query in these tables without a `company_id`: the legal form alone selects the
// defaults.
MENDAVOR_JSON_FIELDS(TextDefaultsQuery, kTextDefaultsQueryFields)

constexpr FieldDef<ApplyTemplateQuery> kApplyTemplateQueryFields[] = {
    field<&ApplyTemplateQuery::legal_form>("legal_form"),
    field<&ApplyTemplateQuery::company_id>("company_id", kOptional),
};
// Although the route is a POST, its parameters come from the query string, not from a body.
MENDAVOR_JSON_FIELDS(ApplyTemplateQuery, kApplyTemplateQueryFields)

constexpr FieldDef<AutoAssignBody> kAutoAssignBodyFields[] = {
    field<&AutoAssignBody::company_id>("company_id", kOptional),
};
// {} and [null] both leave the company empty, but [] is refused for lacking its one element.
MENDAVOR_JSON_FIELDS(AutoAssignBody, kAutoAssignBodyFields)

constexpr FieldDef<MultiYearQuery> kMultiYearQueryFields[] = {
    field<&MultiYearQuery::company_id>("company_id", kOptional),
    field<&MultiYearQuery::fiscal_year>("fiscal_year", kOptional),
    field<&MultiYearQuery::years>("years", kOptional),
};
// Only the types are checked here. `years=50` decodes without complaint and is refused afterwards
// by the range rule; the defaults for both numbers are also applied after decoding.
MENDAVOR_JSON_FIELDS(MultiYearQuery, kMultiYearQueryFields)

constexpr FieldDef<AnnualReportQuery> kAnnualReportQueryFields[] = {
    field<&AnnualReportQuery::company_id>("company_id", kOptional),
    field<&AnnualReportQuery::fiscal_year>("fiscal_year"),
    field<&AnnualReportQuery::post_result_destination>("post_result_destination", kOptional),
    field<&AnnualReportQuery::exclude_result_accounts>("exclude_result_accounts", kOptional),
};
// Unlike the multi-year query, this one has no fallback year. The data set and the PDF share the
// record, so a key added or made required here changes both routes.
MENDAVOR_JSON_FIELDS(AnnualReportQuery, kAnnualReportQueryFields)

constexpr FieldDef<ConfigExportQuery> kConfigExportQueryFields[] = {
    field<&ConfigExportQuery::company_id>("company_id", kOptional),
    field<&ConfigExportQuery::include_global_rules>("include_global_rules", kOptional),
};
// An absent flag stays empty in the record; export_report_config turns it into false.
MENDAVOR_JSON_FIELDS(ConfigExportQuery, kConfigExportQueryFields)

// `mode` absent is "merge"; null is refused like any other value that is no string.
constexpr FieldDef<ConfigImportBody> kConfigImportBodyFields[] = {
    field<&ConfigImportBody::company_id>("company_id", kOptional),
    defaulting_to(field<&ConfigImportBody::mode>("mode", Presence::Defaulted),
                  [](ConfigImportBody& body) { body.mode = "merge"; }),
    field<&ConfigImportBody::data>("data"),
};
// The table takes any text as `mode`; import_report_config compares it with "replace" exactly and
// returns it in the answer. `company_id` must stay empty when absent, since that is what makes the
// handler look for a company in `data`.
MENDAVOR_JSON_FIELDS(ConfigImportBody, kConfigImportBodyFields)

constexpr FieldDef<AnnualReportSection> kAnnualReportSectionFields[] = {
    field<&AnnualReportSection::id>("id"),
    field<&AnnualReportSection::company_id>("company_id"),
    field<&AnnualReportSection::parent>("parent"),
    field<&AnnualReportSection::sort_order>("sort_order"),
    field<&AnnualReportSection::label>("label"),
    field<&AnnualReportSection::show_detail>("show_detail"),
    field<&AnnualReportSection::calculated>("calculated"),
    field<&AnnualReportSection::calculated_formula>("calculated_formula", kOptional),
};
// No omit rule is given for `calculated_formula`, so a section without one still answers the key,
// as null.
MENDAVOR_JSON_FIELDS(AnnualReportSection, kAnnualReportSectionFields)

constexpr FieldDef<SectionAccount> kSectionAccountFields[] = {
    field<&SectionAccount::section_id>("section_id"), field<&SectionAccount::company_id>("company_id"),
    field<&SectionAccount::account_id>("account_id"), field<&SectionAccount::sub_label>("sub_label", kOptional),
    field<&SectionAccount::sort_order>("sort_order"),
};
// The keys are those of a bulk mapping item in the same order, but here the company and sort order
// are always filled.
MENDAVOR_JSON_FIELDS(SectionAccount, kSectionAccountFields)

}  // namespace mendavor::json
