// The field tables of the analysis records.
#include "api/routes/analysis/analysis_records.h"

#include "json/clearable.h"
#include "json/record.h"

namespace mendavor::json {

namespace {
using namespace api::analysis_routes;
// Absent or null; may be left off the end of the array form.
constexpr Presence kOptional = Presence::OptionalDefaulted;
// A query parameter that may be absent.
constexpr Presence kQueryOptional = Presence::Optional;
}  // namespace

constexpr FieldDef<ValueListQuery> kValueListQueryFields[] = {
    field<&ValueListQuery::company_id>("company_id", kQueryOptional),
    field<&ValueListQuery::dimension_id>("dimension_id", kQueryOptional),
    field<&ValueListQuery::include_archived>("include_archived", kQueryOptional),
};
MENDAVOR_JSON_FIELDS(ValueListQuery, kValueListQueryFields)

constexpr FieldDef<LineTagsQuery> kLineTagsQueryFields[] = {
    field<&LineTagsQuery::company_id>("company_id", kQueryOptional),
    field<&LineTagsQuery::transaction_id>("transaction_id"),
    field<&LineTagsQuery::line_nr>("line_nr"),
};
MENDAVOR_JSON_FIELDS(LineTagsQuery, kLineTagsQueryFields)

constexpr FieldDef<UsageQuery> kUsageQueryFields[] = {
    field<&UsageQuery::value_id>("value_id"),
    field<&UsageQuery::company_id>("company_id", kQueryOptional),
};
MENDAVOR_JSON_FIELDS(UsageQuery, kUsageQueryFields)

constexpr FieldDef<analysis::DimensionPayload> kDimensionPayloadFields[] = {
    field<&analysis::DimensionPayload::company_id>("company_id", kOptional),
    field<&analysis::DimensionPayload::code>("code"),
    field<&analysis::DimensionPayload::name>("name"),
    field<&analysis::DimensionPayload::description>("description", kOptional),
    field<&analysis::DimensionPayload::icon>("icon", kOptional),
    field<&analysis::DimensionPayload::sort_order>("sort_order", Presence::Defaulted),
    defaulting_to(field<&analysis::DimensionPayload::active>("active", Presence::Defaulted),
                  [](analysis::DimensionPayload& p) { p.active = true; }),
};
MENDAVOR_JSON_FIELDS(analysis::DimensionPayload, kDimensionPayloadFields)

constexpr FieldDef<analysis::UpdateDimensionPayload> kUpdateDimensionPayloadFields[] = {
    field<&analysis::UpdateDimensionPayload::id>("id"),
    field<&analysis::UpdateDimensionPayload::company_id>("company_id", kOptional),
    field<&analysis::UpdateDimensionPayload::code>("code", kOptional),
    field<&analysis::UpdateDimensionPayload::name>("name", kOptional),
    field<&analysis::UpdateDimensionPayload::description>("description", kOptional),
    field<&analysis::UpdateDimensionPayload::icon>("icon", kOptional),
    field<&analysis::UpdateDimensionPayload::sort_order>("sort_order", kOptional),
    field<&analysis::UpdateDimensionPayload::active>("active", kOptional),
};
MENDAVOR_JSON_FIELDS(analysis::UpdateDimensionPayload, kUpdateDimensionPayloadFields)

constexpr FieldDef<analysis::ValuePayload> kValuePayloadFields[] = {
    field<&analysis::ValuePayload::company_id>("company_id", kOptional),
    field<&analysis::ValuePayload::dimension_id>("dimension_id"),
    field<&analysis::ValuePayload::code>("code"),
    field<&analysis::ValuePayload::name>("name"),
    field<&analysis::ValuePayload::description>("description", kOptional),
    field<&analysis::ValuePayload::parent_id>("parent_id", kOptional),
    field<&analysis::ValuePayload::start_date>("start_date", kOptional),
    field<&analysis::ValuePayload::end_date>("end_date", kOptional),
    field<&analysis::ValuePayload::lead_user_id>("lead_user_id", kOptional),
    field<&analysis::ValuePayload::budget_amount>("budget_amount", kOptional),
};
MENDAVOR_JSON_FIELDS(analysis::ValuePayload, kValuePayloadFields)

constexpr FieldDef<analysis::UpdateValuePayload> kUpdateValuePayloadFields[] = {
    field<&analysis::UpdateValuePayload::id>("id"),
    field<&analysis::UpdateValuePayload::company_id>("company_id", kOptional),
    field<&analysis::UpdateValuePayload::code>("code", kOptional),
    field<&analysis::UpdateValuePayload::name>("name", kOptional),
    field<&analysis::UpdateValuePayload::description>("description", kOptional),
    field<&analysis::UpdateValuePayload::parent_id>("parent_id", kOptional),
    field<&analysis::UpdateValuePayload::status>("status", kOptional),
    field<&analysis::UpdateValuePayload::start_date>("start_date", kOptional),
    field<&analysis::UpdateValuePayload::end_date>("end_date", kOptional),
    field<&analysis::UpdateValuePayload::lead_user_id>("lead_user_id", kOptional),
    field<&analysis::UpdateValuePayload::budget_amount>("budget_amount", kOptional),
};
MENDAVOR_JSON_FIELDS(analysis::UpdateValuePayload, kUpdateValuePayloadFields)

constexpr FieldDef<TagPayload> kTagPayloadFields[] = {
    field<&TagPayload::company_id>("company_id", kOptional),
    field_in<&TagPayload::tag, &analysis::Tag::transaction_id>("transaction_id"),
    field_in<&TagPayload::tag, &analysis::Tag::line_nr>("line_nr"),
    field_in<&TagPayload::tag, &analysis::Tag::dimension_id>("dimension_id"),
    field_in<&TagPayload::tag, &analysis::Tag::value_id>("value_id"),
};
MENDAVOR_JSON_FIELDS(TagPayload, kTagPayloadFields)

constexpr FieldDef<analysis::Tag> kTagFields[] = {
    field<&analysis::Tag::transaction_id>("transaction_id"),
    field<&analysis::Tag::line_nr>("line_nr"),
    field<&analysis::Tag::dimension_id>("dimension_id"),
    field<&analysis::Tag::value_id>("value_id"),
};
MENDAVOR_JSON_FIELDS(analysis::Tag, kTagFields)

constexpr FieldDef<TagBatchPayload> kTagBatchPayloadFields[] = {
    field<&TagBatchPayload::company_id>("company_id", kOptional),
    field<&TagBatchPayload::tags>("tags"),
};
MENDAVOR_JSON_FIELDS(TagBatchPayload, kTagBatchPayloadFields)

constexpr FieldDef<UntagPayload> kUntagPayloadFields[] = {
    field<&UntagPayload::company_id>("company_id", kOptional),
    field<&UntagPayload::transaction_id>("transaction_id"),
    field<&UntagPayload::line_nr>("line_nr"),
    field<&UntagPayload::dimension_id>("dimension_id"),
};
MENDAVOR_JSON_FIELDS(UntagPayload, kUntagPayloadFields)

constexpr FieldDef<analysis::Dimension> kDimensionFields[] = {
    field<&analysis::Dimension::id>("id"),
    field<&analysis::Dimension::code>("code"),
    field<&analysis::Dimension::name>("name"),
    field<&analysis::Dimension::description>("description", kOptional),
    field<&analysis::Dimension::icon>("icon", kOptional),
    field<&analysis::Dimension::sort_order>("sort_order"),
    field<&analysis::Dimension::active>("active"),
    field<&analysis::Dimension::created_at>("created_at"),
    field<&analysis::Dimension::updated_at>("updated_at"),
};
MENDAVOR_JSON_FIELDS(analysis::Dimension, kDimensionFields)

constexpr FieldDef<analysis::AnalysisValue> kAnalysisValueFields[] = {
    field<&analysis::AnalysisValue::id>("id"),
    field<&analysis::AnalysisValue::dimension_id>("dimension_id"),
    field<&analysis::AnalysisValue::code>("code"),
    field<&analysis::AnalysisValue::name>("name"),
    field<&analysis::AnalysisValue::description>("description", kOptional),
    field<&analysis::AnalysisValue::parent_id>("parent_id", kOptional),
    field<&analysis::AnalysisValue::status>("status"),
    field<&analysis::AnalysisValue::start_date>("start_date", kOptional),
    field<&analysis::AnalysisValue::end_date>("end_date", kOptional),
    field<&analysis::AnalysisValue::lead_user_id>("lead_user_id", kOptional),
    field<&analysis::AnalysisValue::budget_amount>("budget_amount", kOptional),
    field<&analysis::AnalysisValue::created_at>("created_at"),
    field<&analysis::AnalysisValue::updated_at>("updated_at"),
};
MENDAVOR_JSON_FIELDS(analysis::AnalysisValue, kAnalysisValueFields)

constexpr FieldDef<analysis::LineTag> kLineTagFields[] = {
    field<&analysis::LineTag::dimension_id>("dimension_id"),
    field<&analysis::LineTag::dimension_code>("dimension_code"),
    field<&analysis::LineTag::dimension_name>("dimension_name"),
    field<&analysis::LineTag::value_id>("value_id"),
    field<&analysis::LineTag::value_code>("value_code"),
    field<&analysis::LineTag::value_name>("value_name"),
};
MENDAVOR_JSON_FIELDS(analysis::LineTag, kLineTagFields)

constexpr FieldDef<analysis::BookingTag> kBookingTagFields[] = {
    field<&analysis::BookingTag::line_nr>("line_nr"),
    field<&analysis::BookingTag::dimension_id>("dimension_id"),
    field<&analysis::BookingTag::dimension_code>("dimension_code"),
    field<&analysis::BookingTag::dimension_name>("dimension_name"),
    field<&analysis::BookingTag::dimension_icon>("dimension_icon", kOptional),
    field<&analysis::BookingTag::value_id>("value_id"),
    field<&analysis::BookingTag::value_code>("value_code"),
    field<&analysis::BookingTag::value_name>("value_name"),
};
MENDAVOR_JSON_FIELDS(analysis::BookingTag, kBookingTagFields)

constexpr FieldDef<analysis::ValueUsage> kValueUsageFields[] = {
    field<&analysis::ValueUsage::transactions>("transactions"),
    field<&analysis::ValueUsage::lines>("lines"),
};
MENDAVOR_JSON_FIELDS(analysis::ValueUsage, kValueUsageFields)

}  // namespace mendavor::json
