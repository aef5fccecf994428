// The field tables of the booking template records.
#include "api/records/template_records.h"

#include "json/record.h"

namespace mendavor::json {
namespace {

constexpr Presence kOptional = Presence::Optional;

}  // namespace

const RecordDesc<BookingTemplate>& Codec<BookingTemplate>::desc() {
  static constexpr FieldDef<BookingTemplate> kFields[] = {
      field<&BookingTemplate::id>("id", kOptional),
      field<&BookingTemplate::company_id>("company_id"),
      field<&BookingTemplate::name>("name"),
      field<&BookingTemplate::description>("description", kOptional),
      field<&BookingTemplate::journal_id>("journal_id"),
      field<&BookingTemplate::lines>("lines"),
      field<&BookingTemplate::relation_id>("relation_id", kOptional),
      field<&BookingTemplate::match_iban>("match_iban", kOptional),
      field<&BookingTemplate::match_name_contains>("match_name_contains", kOptional),
      field<&BookingTemplate::is_recurring>("is_recurring", kOptional),
      field<&BookingTemplate::recurrence_interval>("recurrence_interval", kOptional),
      field<&BookingTemplate::recurring_day>("recurring_day", kOptional),
      field<&BookingTemplate::next_run_date>("next_run_date", kOptional),
      field<&BookingTemplate::last_run_date>("last_run_date", kOptional),
  };
  static constexpr RecordDesc<BookingTemplate> kDesc{"BookingTemplate", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BookingTemplate)

const RecordDesc<RunBody>& Codec<RunBody>::desc() {
  static constexpr FieldDef<RunBody> kFields[] = {
      field<&RunBody::company_id>("company_id", kOptional),
  };
  static constexpr RecordDesc<RunBody> kDesc{"RunBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RunBody)

const RecordDesc<RunOneBody>& Codec<RunOneBody>::desc() {
  static constexpr FieldDef<RunOneBody> kFields[] = {
      field<&RunOneBody::company_id>("company_id", kOptional),
      field<&RunOneBody::id>("id"),
  };
  static constexpr RecordDesc<RunOneBody> kDesc{"RunOneBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RunOneBody)

}  // namespace mendavor::json
