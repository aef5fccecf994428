#include "api/routes/custom_reports/saved_report_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::CreatePayload;
using api::DashboardDataQuery;
using api::PreviewPayload;
using api::RunPayload;
using api::UpdatePayload;

namespace {

constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;
constexpr Presence kDefaulted = Presence::Defaulted;

// `description` of an update keeps whether the key was sent: absent leaves the member empty, null
// sets it to an empty inner value.
constexpr FieldDef<UpdatePayload> sent_description() {
  FieldDef<UpdatePayload> f = field<&UpdatePayload::description>("description", kOptionalDefaulted);
  f.read = [](Reader& r, UpdatePayload& p) {
    return Codec<std::optional<std::string>>::read(r, p.description.emplace());
  };
  f.write = [](Writer& w, const UpdatePayload& p) {
    Codec<std::optional<std::string>>::write(w, p.description.value_or(std::nullopt));
  };
  f.read_text = nullptr;
  return f;
}

}  // namespace

constexpr FieldDef<CreatePayload> kCreatePayloadFields[] = {
    field<&CreatePayload::company_id>("company_id", kOptionalDefaulted),
    field<&CreatePayload::name>("name"),
    field<&CreatePayload::description>("description", kOptionalDefaulted),
    defaulting_to(field<&CreatePayload::report_type>("report_type", kDefaulted),
                  [](CreatePayload& p) { p.report_type = CreatePayload{}.report_type; }),
    defaulting_to(field<&CreatePayload::visibility>("visibility", kDefaulted),
                  [](CreatePayload& p) { p.visibility = CreatePayload{}.visibility; }),
    field<&CreatePayload::owner_user_id>("owner_user_id", kOptionalDefaulted),
    field<&CreatePayload::config>("config"),
    defaulting_to(field<&CreatePayload::chart_type>("chart_type", kDefaulted),
                  [](CreatePayload& p) { p.chart_type = CreatePayload{}.chart_type; }),
    field<&CreatePayload::pinned_dashboard>("pinned_dashboard", kDefaulted),
};
MENDAVOR_JSON_FIELDS(CreatePayload, kCreatePayloadFields)

constexpr FieldDef<UpdatePayload> kUpdatePayloadFields[] = {
    field<&UpdatePayload::id>("id"),
    field<&UpdatePayload::company_id>("company_id", kOptionalDefaulted),
    field<&UpdatePayload::name>("name", kOptionalDefaulted),
    sent_description(),
    field<&UpdatePayload::visibility>("visibility", kOptionalDefaulted),
    field<&UpdatePayload::config>("config", kOptionalDefaulted),
    field<&UpdatePayload::chart_type>("chart_type", kOptionalDefaulted),
    field<&UpdatePayload::pinned_dashboard>("pinned_dashboard", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(UpdatePayload, kUpdatePayloadFields)

constexpr FieldDef<RunPayload> kRunPayloadFields[] = {
    field<&RunPayload::company_id>("company_id", kOptionalDefaulted),
    field<&RunPayload::id>("id"),
    field<&RunPayload::date_from>("date_from", kOptionalDefaulted),
    field<&RunPayload::date_to>("date_to", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(RunPayload, kRunPayloadFields)

constexpr FieldDef<PreviewPayload> kPreviewPayloadFields[] = {
    field<&PreviewPayload::company_id>("company_id", kOptionalDefaulted),
    field<&PreviewPayload::config>("config"),
};
MENDAVOR_JSON_FIELDS(PreviewPayload, kPreviewPayloadFields)

constexpr FieldDef<DashboardDataQuery> kDashboardDataQueryFields[] = {
    field<&DashboardDataQuery::company_id>("company_id", Presence::Optional),
    field<&DashboardDataQuery::ids>("ids", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(DashboardDataQuery, kDashboardDataQueryFields)

}  // namespace mendavor::json
