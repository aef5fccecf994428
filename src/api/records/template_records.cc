// The field tables of the booking template records.
#include "api/records/template_records.h"

#include "json/record.h"

namespace mendavor::json {
namespace {

constexpr Presence kOptional = Presence::Optional;

}  // namespace

using templates::BookingTemplate;
constexpr FieldDef<BookingTemplate> kBookingTemplateFields[] = {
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
MENDAVOR_JSON_FIELDS(BookingTemplate, kBookingTemplateFields)

constexpr FieldDef<RunBody> kRunBodyFields[] = {
    field<&RunBody::company_id>("company_id", kOptional),
};
MENDAVOR_JSON_FIELDS(RunBody, kRunBodyFields)

constexpr FieldDef<RunOneBody> kRunOneBodyFields[] = {
    field<&RunOneBody::company_id>("company_id", kOptional),
    field<&RunOneBody::id>("id"),
};
MENDAVOR_JSON_FIELDS(RunOneBody, kRunOneBodyFields)

}  // namespace mendavor::json
