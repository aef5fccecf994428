// The field tables of the annual report records.
#include "api/routes/annual_report/annual_report_records.h"

#include "json/record.h"

namespace mendavor::json {

using annual_report::AnnualReportSection;
using annual_report::ReorderItem;
using annual_report::SectionAccount;
using annual_report::UpdateSectionBody;
using api::annual_report::AddSectionAccountBody;
using api::annual_report::ApplyTemplateQuery;
using api::annual_report::BulkMappingBody;
using api::annual_report::BulkMappingItem;
using api::annual_report::CreateSectionBody;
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

const RecordDesc<SectionListQuery>& Codec<SectionListQuery>::desc() {
  static constexpr FieldDef<SectionListQuery> kFields[] = {
      field<&SectionListQuery::company_id>("company_id", kOptional),
      field<&SectionListQuery::parent>("parent", kOptional),
  };
  static constexpr RecordDesc<SectionListQuery> kDesc{"SectionListQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SectionListQuery)

const RecordDesc<CreateSectionBody>& Codec<CreateSectionBody>::desc() {
  static constexpr FieldDef<CreateSectionBody> kFields[] = {
      field<&CreateSectionBody::company_id>("company_id", kOptional),
      field<&CreateSectionBody::parent>("parent"),
      field<&CreateSectionBody::label>("label"),
      field<&CreateSectionBody::sort_order>("sort_order", kOptional),
      field<&CreateSectionBody::show_detail>("show_detail", kOptional),
      field<&CreateSectionBody::calculated>("calculated", kOptional),
      field<&CreateSectionBody::calculated_formula>("calculated_formula", kOptional),
  };
  static constexpr RecordDesc<CreateSectionBody> kDesc{"CreateSectionBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CreateSectionBody)

const RecordDesc<UpdateSectionBody>& Codec<UpdateSectionBody>::desc() {
  static constexpr FieldDef<UpdateSectionBody> kFields[] = {
      field<&UpdateSectionBody::id>("id"),
      field<&UpdateSectionBody::company_id>("company_id", kOptional),
      field<&UpdateSectionBody::parent>("parent", kOptional),
      field<&UpdateSectionBody::label>("label", kOptional),
      field<&UpdateSectionBody::sort_order>("sort_order", kOptional),
      field<&UpdateSectionBody::show_detail>("show_detail", kOptional),
      field<&UpdateSectionBody::calculated>("calculated", kOptional),
      field<&UpdateSectionBody::calculated_formula>("calculated_formula", kOptional),
  };
  static constexpr RecordDesc<UpdateSectionBody> kDesc{"UpdateSectionBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpdateSectionBody)

const RecordDesc<ReorderItem>& Codec<ReorderItem>::desc() {
  static constexpr FieldDef<ReorderItem> kFields[] = {
      field<&ReorderItem::id>("id"),
      field<&ReorderItem::sort_order>("sort_order"),
  };
  static constexpr RecordDesc<ReorderItem> kDesc{"ReorderItem", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ReorderItem)

const RecordDesc<ReorderBody>& Codec<ReorderBody>::desc() {
  static constexpr FieldDef<ReorderBody> kFields[] = {
      field<&ReorderBody::company_id>("company_id", kOptional),
      field<&ReorderBody::items>("items"),
  };
  static constexpr RecordDesc<ReorderBody> kDesc{"ReorderBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ReorderBody)

const RecordDesc<SectionAccountsQuery>& Codec<SectionAccountsQuery>::desc() {
  static constexpr FieldDef<SectionAccountsQuery> kFields[] = {
      field<&SectionAccountsQuery::section_id>("section_id"),
      field<&SectionAccountsQuery::company_id>("company_id", kOptional),
  };
  static constexpr RecordDesc<SectionAccountsQuery> kDesc{"SectionAccountsQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SectionAccountsQuery)

const RecordDesc<RemoveSectionAccountQuery>& Codec<RemoveSectionAccountQuery>::desc() {
  static constexpr FieldDef<RemoveSectionAccountQuery> kFields[] = {
      field<&RemoveSectionAccountQuery::section_id>("section_id"),
      field<&RemoveSectionAccountQuery::account_id>("account_id"),
      field<&RemoveSectionAccountQuery::company_id>("company_id", kOptional),
  };
  static constexpr RecordDesc<RemoveSectionAccountQuery> kDesc{"RemoveSectionAccountQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RemoveSectionAccountQuery)

const RecordDesc<AddSectionAccountBody>& Codec<AddSectionAccountBody>::desc() {
  static constexpr FieldDef<AddSectionAccountBody> kFields[] = {
      field<&AddSectionAccountBody::company_id>("company_id", kOptional),
      field<&AddSectionAccountBody::section_id>("section_id"),
      field<&AddSectionAccountBody::account_id>("account_id"),
      field<&AddSectionAccountBody::sub_label>("sub_label", kOptional),
      field<&AddSectionAccountBody::sort_order>("sort_order", kOptional),
  };
  static constexpr RecordDesc<AddSectionAccountBody> kDesc{"AddSectionAccountBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(AddSectionAccountBody)

const RecordDesc<BulkMappingItem>& Codec<BulkMappingItem>::desc() {
  static constexpr FieldDef<BulkMappingItem> kFields[] = {
      field<&BulkMappingItem::section_id>("section_id"),
      field<&BulkMappingItem::company_id>("company_id", kOptional),
      field<&BulkMappingItem::account_id>("account_id"),
      field<&BulkMappingItem::sub_label>("sub_label", kOptional),
      field<&BulkMappingItem::sort_order>("sort_order", kOptional),
  };
  static constexpr RecordDesc<BulkMappingItem> kDesc{"BulkMappingItem", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkMappingItem)

const RecordDesc<BulkMappingBody>& Codec<BulkMappingBody>::desc() {
  static constexpr FieldDef<BulkMappingBody> kFields[] = {
      field<&BulkMappingBody::company_id>("company_id", kOptional),
      field<&BulkMappingBody::mappings>("mappings"),
  };
  static constexpr RecordDesc<BulkMappingBody> kDesc{"BulkMappingBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkMappingBody)

const RecordDesc<UpsertTextBody>& Codec<UpsertTextBody>::desc() {
  static constexpr FieldDef<UpsertTextBody> kFields[] = {
      field<&UpsertTextBody::company_id>("company_id", kOptional),
      field<&UpsertTextBody::key>("key"),
      field<&UpsertTextBody::value>("value"),
  };
  static constexpr RecordDesc<UpsertTextBody> kDesc{"UpsertTextBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpsertTextBody)

const RecordDesc<TextDefaultsQuery>& Codec<TextDefaultsQuery>::desc() {
  static constexpr FieldDef<TextDefaultsQuery> kFields[] = {
      field<&TextDefaultsQuery::legal_form>("legal_form"),
  };
  static constexpr RecordDesc<TextDefaultsQuery> kDesc{"TextDefaultsQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TextDefaultsQuery)

const RecordDesc<ApplyTemplateQuery>& Codec<ApplyTemplateQuery>::desc() {
  static constexpr FieldDef<ApplyTemplateQuery> kFields[] = {
      field<&ApplyTemplateQuery::legal_form>("legal_form"),
      field<&ApplyTemplateQuery::company_id>("company_id", kOptional),
  };
  static constexpr RecordDesc<ApplyTemplateQuery> kDesc{"ApplyTemplateQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ApplyTemplateQuery)

const RecordDesc<AnnualReportSection>& Codec<AnnualReportSection>::desc() {
  static constexpr FieldDef<AnnualReportSection> kFields[] = {
      field<&AnnualReportSection::id>("id"),
      field<&AnnualReportSection::company_id>("company_id"),
      field<&AnnualReportSection::parent>("parent"),
      field<&AnnualReportSection::sort_order>("sort_order"),
      field<&AnnualReportSection::label>("label"),
      field<&AnnualReportSection::show_detail>("show_detail"),
      field<&AnnualReportSection::calculated>("calculated"),
      field<&AnnualReportSection::calculated_formula>("calculated_formula", kOptional),
  };
  static constexpr RecordDesc<AnnualReportSection> kDesc{"AnnualReportSection", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(AnnualReportSection)

const RecordDesc<SectionAccount>& Codec<SectionAccount>::desc() {
  static constexpr FieldDef<SectionAccount> kFields[] = {
      field<&SectionAccount::section_id>("section_id"), field<&SectionAccount::company_id>("company_id"),
      field<&SectionAccount::account_id>("account_id"), field<&SectionAccount::sub_label>("sub_label", kOptional),
      field<&SectionAccount::sort_order>("sort_order"),
  };
  static constexpr RecordDesc<SectionAccount> kDesc{"SectionAccount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SectionAccount)

}  // namespace mendavor::json
