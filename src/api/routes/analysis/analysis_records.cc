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

// Maps the analysis routes' queries, bodies and answer items to JSON, one constant table per
// record, each bound to its type by the macro after it. A row ties a member to its key and says
// whether it may be missing; a row without a Presence is required. Row order matters: it is the
// position of a field in the array form of a body, so moving or inserting a row changes what
// existing array callers send. Bodies use kOptional, which also lets trailing fields be left off,
// while queries use kQueryOptional.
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
// Here the required value_id comes before the optional company, unlike the other two queries.
MENDAVOR_JSON_FIELDS(UsageQuery, kUsageQueryFields)

constexpr FieldDef<dimensions::DimensionPayload> kDimensionPayloadFields[] = {
    field<&dimensions::DimensionPayload::company_id>("company_id", kOptional),
    field<&dimensions::DimensionPayload::code>("code"),
    field<&dimensions::DimensionPayload::name>("name"),
    field<&dimensions::DimensionPayload::description>("description", kOptional),
    field<&dimensions::DimensionPayload::icon>("icon", kOptional),
    field<&dimensions::DimensionPayload::sort_order>("sort_order", Presence::Defaulted),
    defaulting_to(field<&dimensions::DimensionPayload::active>("active", Presence::Defaulted),
                  [](dimensions::DimensionPayload& p) { p.active = true; }),
};
// `active` names its own default because a new dimension starts switched on, whereas `sort_order`
// settles for the plain default of 0. With company_id first, the shortest array form is [null,
// "PRJ", "Project"], which gives sort order 0, active true and no description or icon.
MENDAVOR_JSON_FIELDS(dimensions::DimensionPayload, kDimensionPayloadFields)

constexpr FieldDef<dimensions::UpdateDimensionPayload> kUpdateDimensionPayloadFields[] = {
    field<&dimensions::UpdateDimensionPayload::id>("id"),
    field<&dimensions::UpdateDimensionPayload::company_id>("company_id", kOptional),
    field<&dimensions::UpdateDimensionPayload::code>("code", kOptional),
    field<&dimensions::UpdateDimensionPayload::name>("name", kOptional),
    field<&dimensions::UpdateDimensionPayload::description>("description", kOptional),
    field<&dimensions::UpdateDimensionPayload::icon>("icon", kOptional),
    field<&dimensions::UpdateDimensionPayload::sort_order>("sort_order", kOptional),
    field<&dimensions::UpdateDimensionPayload::active>("active", kOptional),
};
// Only `id` is required. `sort_order` and `active` are optional here, not defaulted as on
// creation: with defaults, a body that changes just the name would also reset the order to 0 and
// switch the dimension on again.
MENDAVOR_JSON_FIELDS(dimensions::UpdateDimensionPayload, kUpdateDimensionPayloadFields)

constexpr FieldDef<dimensions::ValuePayload> kValuePayloadFields[] = {
    field<&dimensions::ValuePayload::company_id>("company_id", kOptional),
    field<&dimensions::ValuePayload::dimension_id>("dimension_id"),
    field<&dimensions::ValuePayload::code>("code"),
    field<&dimensions::ValuePayload::name>("name"),
    field<&dimensions::ValuePayload::description>("description", kOptional),
    field<&dimensions::ValuePayload::parent_id>("parent_id", kOptional),
    field<&dimensions::ValuePayload::start_date>("start_date", kOptional),
    field<&dimensions::ValuePayload::end_date>("end_date", kOptional),
    field<&dimensions::ValuePayload::lead_user_id>("lead_user_id", kOptional),
    field<&dimensions::ValuePayload::budget_amount>("budget_amount", kOptional),
};
// There is no `status` row, so creation does not read one; only the update table does.
// `budget_amount` travels as text, for example "1500.00", not as a JSON number. The shortest array
// form has four entries: company or null, dimension, code and name.
MENDAVOR_JSON_FIELDS(dimensions::ValuePayload, kValuePayloadFields)

constexpr FieldDef<dimensions::UpdateValuePayload> kUpdateValuePayloadFields[] = {
    field<&dimensions::UpdateValuePayload::id>("id"),
    field<&dimensions::UpdateValuePayload::company_id>("company_id", kOptional),
    field<&dimensions::UpdateValuePayload::code>("code", kOptional),
    field<&dimensions::UpdateValuePayload::name>("name", kOptional),
    field<&dimensions::UpdateValuePayload::description>("description", kOptional),
    field<&dimensions::UpdateValuePayload::parent_id>("parent_id", kOptional),
    field<&dimensions::UpdateValuePayload::status>("status", kOptional),
    field<&dimensions::UpdateValuePayload::start_date>("start_date", kOptional),
    field<&dimensions::UpdateValuePayload::end_date>("end_date", kOptional),
    field<&dimensions::UpdateValuePayload::lead_user_id>("lead_user_id", kOptional),
    field<&dimensions::UpdateValuePayload::budget_amount>("budget_amount", kOptional),
};
// There is no `dimension_id` row, so this body cannot name another dimension for the value.
// `status` sits before the dates, which shifts the array positions against creation: counted from
// 0, `start_date` is entry 7 here but entry 6 there. Keep the two orders apart when adding a
// field.
MENDAVOR_JSON_FIELDS(dimensions::UpdateValuePayload, kUpdateValuePayloadFields)

constexpr FieldDef<TagPayload> kTagPayloadFields[] = {
    field<&TagPayload::company_id>("company_id", kOptional),
    field_in<&TagPayload::tag, &dimensions::Tag::transaction_id>("transaction_id"),
    field_in<&TagPayload::tag, &dimensions::Tag::line_nr>("line_nr"),
    field_in<&TagPayload::tag, &dimensions::Tag::dimension_id>("dimension_id"),
    field_in<&TagPayload::tag, &dimensions::Tag::value_id>("value_id"),
};
// field_in reaches into the nested `tag`, so the body is flat: {"transaction_id": 42, "line_nr":
// 1, "dimension_id": "d1", "value_id": "v1"}, without a "tag" object. Its four keys repeat those
// of the plain Tag table, and a new tag field has to be added to both.
MENDAVOR_JSON_FIELDS(TagPayload, kTagPayloadFields)

constexpr FieldDef<dimensions::Tag> kTagFields[] = {
    field<&dimensions::Tag::transaction_id>("transaction_id"),
    field<&dimensions::Tag::line_nr>("line_nr"),
    field<&dimensions::Tag::dimension_id>("dimension_id"),
    field<&dimensions::Tag::value_id>("value_id"),
};
// The form of one entry in a batch's `tags`. It has no company of its own; the batch carries one
// for all entries.
MENDAVOR_JSON_FIELDS(dimensions::Tag, kTagFields)

constexpr FieldDef<TagBatchPayload> kTagBatchPayloadFields[] = {
    field<&TagBatchPayload::company_id>("company_id", kOptional),
    field<&TagBatchPayload::tags>("tags"),
};
// `tags` must be present, but an empty list passes: {"tags": []} is a valid body, {} is not.
MENDAVOR_JSON_FIELDS(TagBatchPayload, kTagBatchPayloadFields)

constexpr FieldDef<UntagPayload> kUntagPayloadFields[] = {
    field<&UntagPayload::company_id>("company_id", kOptional),
    field<&UntagPayload::transaction_id>("transaction_id"),
    field<&UntagPayload::line_nr>("line_nr"),
    field<&UntagPayload::dimension_id>("dimension_id"),
};
// No value is named: transaction, line and dimension together identify what to remove. In array
// form an unnamed company still needs its place, as in [null, 42, 1, "d1"], because only trailing
// fields can be dropped.
MENDAVOR_JSON_FIELDS(UntagPayload, kUntagPayloadFields)

constexpr FieldDef<dimensions::Dimension> kDimensionFields[] = {
    field<&dimensions::Dimension::id>("id"),
    field<&dimensions::Dimension::code>("code"),
    field<&dimensions::Dimension::name>("name"),
    field<&dimensions::Dimension::description>("description", kOptional),
    field<&dimensions::Dimension::icon>("icon", kOptional),
    field<&dimensions::Dimension::sort_order>("sort_order"),
    field<&dimensions::Dimension::active>("active"),
    field<&dimensions::Dimension::created_at>("created_at"),
    field<&dimensions::Dimension::updated_at>("updated_at"),
};
// The answer leaves out the company, which the request has already settled.
MENDAVOR_JSON_FIELDS(dimensions::Dimension, kDimensionFields)

constexpr FieldDef<dimensions::AnalysisValue> kAnalysisValueFields[] = {
    field<&dimensions::AnalysisValue::id>("id"),
    field<&dimensions::AnalysisValue::dimension_id>("dimension_id"),
    field<&dimensions::AnalysisValue::code>("code"),
    field<&dimensions::AnalysisValue::name>("name"),
    field<&dimensions::AnalysisValue::description>("description", kOptional),
    field<&dimensions::AnalysisValue::parent_id>("parent_id", kOptional),
    field<&dimensions::AnalysisValue::status>("status"),
    field<&dimensions::AnalysisValue::start_date>("start_date", kOptional),
    field<&dimensions::AnalysisValue::end_date>("end_date", kOptional),
    field<&dimensions::AnalysisValue::lead_user_id>("lead_user_id", kOptional),
    field<&dimensions::AnalysisValue::budget_amount>("budget_amount", kOptional),
    field<&dimensions::AnalysisValue::created_at>("created_at"),
    field<&dimensions::AnalysisValue::updated_at>("updated_at"),
};
// Unlike in the update body, `status` is required here, so every value in an answer carries one.
MENDAVOR_JSON_FIELDS(dimensions::AnalysisValue, kAnalysisValueFields)

constexpr FieldDef<dimensions::LineTag> kLineTagFields[] = {
    field<&dimensions::LineTag::dimension_id>("dimension_id"),
    field<&dimensions::LineTag::dimension_code>("dimension_code"),
    field<&dimensions::LineTag::dimension_name>("dimension_name"),
    field<&dimensions::LineTag::value_id>("value_id"),
    field<&dimensions::LineTag::value_code>("value_code"),
    field<&dimensions::LineTag::value_name>("value_name"),
};
// Carries no line number, since the query for these tags already names a single transaction and
// line.
MENDAVOR_JSON_FIELDS(dimensions::LineTag, kLineTagFields)

constexpr FieldDef<dimensions::BookingTag> kBookingTagFields[] = {
    field<&dimensions::BookingTag::line_nr>("line_nr"),
    field<&dimensions::BookingTag::dimension_id>("dimension_id"),
    field<&dimensions::BookingTag::dimension_code>("dimension_code"),
    field<&dimensions::BookingTag::dimension_name>("dimension_name"),
    field<&dimensions::BookingTag::dimension_icon>("dimension_icon", kOptional),
    field<&dimensions::BookingTag::value_id>("value_id"),
    field<&dimensions::BookingTag::value_code>("value_code"),
    field<&dimensions::BookingTag::value_name>("value_name"),
};
// Adds `line_nr`, so tags of different lines can be told apart in one list, and the dimension's
// icon, which is optional just as it is on the dimension itself.
MENDAVOR_JSON_FIELDS(dimensions::BookingTag, kBookingTagFields)

constexpr FieldDef<dimensions::ValueUsage> kValueUsageFields[] = {
    field<&dimensions::ValueUsage::transactions>("transactions"),
    field<&dimensions::ValueUsage::lines>("lines"),
};
// Neither count is optional, so both keys belong to the answer even when a count is 0.
MENDAVOR_JSON_FIELDS(dimensions::ValueUsage, kValueUsageFields)

}  // namespace mendavor::json
