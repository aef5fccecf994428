/*
 * Maps JSON keys to members for the custom report payloads that come in and for the reports, rows,
 * insights and dashboard items that go out. Most entries are plain member pointers, and those that
 * reach into a nested record put its members flat on the outer object. Two fields replace the
 * ordinary reader and writer: the description of an update, which must tell an absent key from
 * null, and the stored definition, which is kept as text but travels as JSON. The result tables
 * use the same keys as `write_report_result`, which writes them by hand, so a key changed in one
 * place makes the two forms differ.
 */
#include "api/routes/custom_reports/saved_report_records.h"

#include "json/json.h"
#include "json/record.h"

namespace mendavor::json {

using api::CreatePayload;
using api::DashboardDataQuery;
using api::PreviewPayload;
using api::RunPayload;
using api::UpdatePayload;
using namespace custom_reports;  // NOLINT(google-build-using-namespace): the records written here

namespace {

constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;
constexpr Presence kDefaulted = Presence::Defaulted;

// `description` of an update keeps whether the key was sent: absent leaves the member empty, null
// sets it to an empty inner value.
constexpr FieldDef<UpdatePayload> sent_description() {
  // Starts from the ordinary field, so key and presence are set as usual, and then swaps the
  // functions that handle the value.
  FieldDef<UpdatePayload> f =
      field_in<&UpdatePayload::edit, &ReportEdit::description>("description", kOptionalDefaulted);
  // `emplace()` sets the outer optional before the value is read, which is what records that the
  // key was sent. No key leaves the outer one empty, null gives an outer value with an empty inner
  // one, and "Q1" fills both.
  f.read = [](Reader& r, UpdatePayload& p) {
    return Codec<std::optional<std::string>>::read(r, p.edit.description.emplace());
  };
  // Writing folds the two empty states together: an unset description and one set to null both
  // come out as null, so the difference exists only on reading.
  f.write = [](Writer& w, const UpdatePayload& p) {
    Codec<std::optional<std::string>>::write(w, p.edit.description.value_or(std::nullopt));
  };
  // The copied field may still carry a text reader that knows nothing of the two levels, so it is
  // cleared and only the reader above applies.
  f.read_text = nullptr;
  return f;
}

// The stored definition as JSON, null when the stored text is no JSON.
constexpr FieldDef<SavedReport> stored_config() {
  // The member is a string, and the ordinary field would send it as quoted text. With these
  // functions a stored {"a":1} goes out as an object under "config", not as "{\"a\":1}".
  FieldDef<SavedReport> f = field<&SavedReport::config_json>("config");
  // Accepts any JSON value and stores it re-serialised, so the text kept is the writer's own form
  // and not necessarily the spacing that came in. `config_json` is assigned only after a
  // successful read, so a failed one leaves it as it was.
  f.read = [](Reader& r, SavedReport& report) {
    Value config;
    if (!Codec<Value>::read(r, config)) return false;
    report.config_json = write_to_string(config);
    return true;
  };
  f.write = [](Writer& w, const SavedReport& report) {
    if (auto config = parse(report.config_json)) {
      w.value(*config);
    } else {
      w.null();
    }
  };
  f.read_text = nullptr;
  return f;
}

// Shortens the entries of `SavedReport` that live in its `summary` member, so they appear beside
// "config" instead of in an object of their own.
template <auto Member>
constexpr FieldDef<SavedReport> summary_field(std::string_view name, Presence presence = Presence::Required) {
  return field_in<&SavedReport::summary, Member>(name, presence);
}

}  // namespace

constexpr FieldDef<CreatePayload> kCreatePayloadFields[] = {
    field<&CreatePayload::company_id>("company_id", kOptionalDefaulted),
    field_in<&CreatePayload::definition, &ReportDefinition::name>("name"),
    field_in<&CreatePayload::definition, &ReportDefinition::description>("description", kOptionalDefaulted),
    defaulting_to(field_in<&CreatePayload::definition, &ReportDefinition::report_type>("report_type", kDefaulted),
                  [](CreatePayload& p) { p.definition.report_type = ReportDefinition{}.report_type; }),
    defaulting_to(field_in<&CreatePayload::definition, &ReportDefinition::visibility>("visibility", kDefaulted),
                  [](CreatePayload& p) { p.definition.visibility = ReportDefinition{}.visibility; }),
    field<&CreatePayload::owner_user_id>("owner_user_id", kOptionalDefaulted),
    field_in<&CreatePayload::definition, &ReportDefinition::config>("config"),
    defaulting_to(field_in<&CreatePayload::definition, &ReportDefinition::chart_type>("chart_type", kDefaulted),
                  [](CreatePayload& p) { p.definition.chart_type = ReportDefinition{}.chart_type; }),
    field_in<&CreatePayload::definition, &ReportDefinition::pinned_dashboard>("pinned_dashboard", kDefaulted),
};
// The fallbacks for `report_type`, `visibility` and `chart_type` are taken from a fresh
// `ReportDefinition{}`, so those defaults are kept in that struct alone and a change there takes
// effect here. `pinned_dashboard` is marked as defaulted too but names no fallback function.
MENDAVOR_JSON_FIELDS(CreatePayload, kCreatePayloadFields)

constexpr FieldDef<UpdatePayload> kUpdatePayloadFields[] = {
    field<&UpdatePayload::id>("id"),
    field<&UpdatePayload::company_id>("company_id", kOptionalDefaulted),
    field_in<&UpdatePayload::edit, &ReportEdit::name>("name", kOptionalDefaulted),
    sent_description(),
    field_in<&UpdatePayload::edit, &ReportEdit::visibility>("visibility", kOptionalDefaulted),
    field_in<&UpdatePayload::edit, &ReportEdit::config>("config", kOptionalDefaulted),
    field_in<&UpdatePayload::edit, &ReportEdit::chart_type>("chart_type", kOptionalDefaulted),
    field_in<&UpdatePayload::edit, &ReportEdit::pinned_dashboard>("pinned_dashboard", kOptionalDefaulted),
};
// Apart from `id`, every entry may be left out, so an edit can carry just the members to change.
// `report_type` and `owner_user_id`, which creation takes, have no entry here, so an update does
// not fill them.
MENDAVOR_JSON_FIELDS(UpdatePayload, kUpdatePayloadFields)

constexpr FieldDef<RunPayload> kRunPayloadFields[] = {
    field<&RunPayload::company_id>("company_id", kOptionalDefaulted),
    field<&RunPayload::id>("id"),
    field_in<&RunPayload::period, &RunPeriod::date_from>("date_from", kOptionalDefaulted),
    field_in<&RunPayload::period, &RunPeriod::date_to>("date_to", kOptionalDefaulted),
};
// The two dates lie flat beside `id` in the payload but are collected in `period`, and either may
// be sent without the other.
MENDAVOR_JSON_FIELDS(RunPayload, kRunPayloadFields)

constexpr FieldDef<PreviewPayload> kPreviewPayloadFields[] = {
    field<&PreviewPayload::company_id>("company_id", kOptionalDefaulted),
    field<&PreviewPayload::config>("config"),
};
// A preview carries the definition itself and no report id, unlike a run, which names a report by
// `id`.
MENDAVOR_JSON_FIELDS(PreviewPayload, kPreviewPayloadFields)

constexpr FieldDef<DashboardDataQuery> kDashboardDataQueryFields[] = {
    field<&DashboardDataQuery::company_id>("company_id", Presence::Optional),
    field<&DashboardDataQuery::ids>("ids", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(DashboardDataQuery, kDashboardDataQueryFields)

constexpr FieldDef<SavedReportSummary> kSavedReportSummaryFields[] = {
    field<&SavedReportSummary::id>("id"),
    field<&SavedReportSummary::name>("name"),
    field<&SavedReportSummary::description>("description", Presence::Optional),
    field<&SavedReportSummary::report_type>("report_type"),
    field<&SavedReportSummary::visibility>("visibility"),
    field<&SavedReportSummary::owner_user_id>("owner_user_id", Presence::Optional),
    field<&SavedReportSummary::chart_type>("chart_type"),
    field<&SavedReportSummary::pinned_dashboard>("pinned_dashboard"),
    field<&SavedReportSummary::created_at>("created_at"),
    field<&SavedReportSummary::updated_at>("updated_at"),
};
MENDAVOR_JSON_FIELDS(SavedReportSummary, kSavedReportSummaryFields)

constexpr FieldDef<SavedReport> kSavedReportFields[] = {
    summary_field<&SavedReportSummary::id>("id"),
    summary_field<&SavedReportSummary::name>("name"),
    summary_field<&SavedReportSummary::description>("description", Presence::Optional),
    summary_field<&SavedReportSummary::report_type>("report_type"),
    stored_config(),
    summary_field<&SavedReportSummary::visibility>("visibility"),
    summary_field<&SavedReportSummary::owner_user_id>("owner_user_id", Presence::Optional),
    summary_field<&SavedReportSummary::chart_type>("chart_type"),
    summary_field<&SavedReportSummary::pinned_dashboard>("pinned_dashboard"),
    summary_field<&SavedReportSummary::created_at>("created_at"),
    summary_field<&SavedReportSummary::updated_at>("updated_at"),
};
// Has the keys of the summary table above in the same order, with "config" put in after
// "report_type". The two lists are separate, so a new summary member needs an entry in both to
// appear in both forms.
MENDAVOR_JSON_FIELDS(SavedReport, kSavedReportFields)

constexpr FieldDef<ReportRow> kReportRowFields[] = {
    field<&ReportRow::code>("code"),
    field<&ReportRow::label>("label"),
    field<&ReportRow::cells>("cells"),
};
MENDAVOR_JSON_FIELDS(ReportRow, kReportRowFields)

constexpr FieldDef<Insight> kInsightFields[] = {
    field<&Insight::row_code>("row_code"),           field<&Insight::row_label>("row_label"),
    field<&Insight::period_label>("period_label"),   field<&Insight::current>("current"),
    field<&Insight::previous>("previous"),           field<&Insight::delta>("delta"),
    field<&Insight::pct>("pct", Presence::Optional), field<&Insight::sentence_nl>("sentence_nl"),
    field<&Insight::direction>("direction"),
};
MENDAVOR_JSON_FIELDS(Insight, kInsightFields)

constexpr FieldDef<ReportResult> kReportResultFields[] = {
    field<&ReportResult::columns>("columns"),
    field<&ReportResult::rows>("rows"),
    field<&ReportResult::totals>("totals"),
    field<&ReportResult::insights>("insights"),
};
MENDAVOR_JSON_FIELDS(ReportResult, kReportResultFields)

constexpr FieldDef<DashboardItem> kDashboardItemFields[] = {
    field<&DashboardItem::id>("id"),
    field<&DashboardItem::name>("name"),
    field<&DashboardItem::description>("description", Presence::Optional),
    field<&DashboardItem::chart_type>("chart_type"),
    field<&DashboardItem::result>("result", Presence::Optional, Omit::WhenEmpty),
    field<&DashboardItem::error>("error", Presence::Optional, Omit::WhenEmpty),
};
// `result` and `error` are left out when empty, whereas `description` has no such setting. An item
// that holds only an error therefore has an "error" key and no "result" key.
MENDAVOR_JSON_FIELDS(DashboardItem, kDashboardItemFields)

}  // namespace mendavor::json
