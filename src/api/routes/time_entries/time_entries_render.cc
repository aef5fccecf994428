// The JSON forms of the time registration's records and the answers of its routes.
#include "api/routes/time_entries/time_entries_render.h"

#include "json/record.h"
#include "json/writer.h"

namespace mendavor::json {

// Writes the answers of the time registration's routes as JSON text, straight into a json::Writer.
// The field tables give the member names for the entries and activity totals, which the list and
// summary functions hand over as whole vectors. Each function opens one object, writes its members
// in a fixed order, closes it and moves the text out of its own writer, so calls share no state.
// The minute totals are summed here from the same items that are written.
constexpr FieldDef<collaboration::time_entries::Entry> kEntryFields[] = {
    field<&collaboration::time_entries::Entry::id>("id"),
    field<&collaboration::time_entries::Entry::company_id>("company_id"),
    field<&collaboration::time_entries::Entry::user_id>("user_id", Presence::Optional),
    field<&collaboration::time_entries::Entry::user_name>("user_name", Presence::Optional),
    field<&collaboration::time_entries::Entry::action>("action"),
    field<&collaboration::time_entries::Entry::minutes>("minutes"),
    field<&collaboration::time_entries::Entry::note>("note", Presence::Optional),
    field<&collaboration::time_entries::Entry::entry_date>("entry_date"),
    field<&collaboration::time_entries::Entry::created_at>("created_at"),
};
// The record's name is given apart from the table because it differs from the C++ type: `Entry`
// goes by "TimeEntry".
MENDAVOR_JSON_NAMED_FIELDS(collaboration::time_entries::Entry, "TimeEntry", kEntryFields)

constexpr FieldDef<collaboration::time_entries::ActionTotal> kActionTotalFields[] = {
    field<&collaboration::time_entries::ActionTotal::action>("action"),
    field<&collaboration::time_entries::ActionTotal::minutes>("minutes"),
    field<&collaboration::time_entries::ActionTotal::entries>("entries"),
};
MENDAVOR_JSON_NAMED_FIELDS(collaboration::time_entries::ActionTotal, "ActionSummary", kActionTotalFields)

}  // namespace mendavor::json

namespace mendavor::api::time_entries_render {
namespace {

namespace time_entries = collaboration::time_entries;

// Serves both records, since each has a `minutes` member. An empty vector gives 0; items of 90, 30
// and 45 minutes give 165.
template <class T>
std::int64_t minutes_of(const std::vector<T>& items) {
  std::int64_t total = 0;
  for (const T& item : items) total += item.minutes;
  return total;
}

}  // namespace

std::string entry_list_json(const std::vector<time_entries::Entry>& entries, std::string_view company_id) {
  json::Writer w;
  w.begin_object();
  w.key("items");
  json::Codec<std::vector<time_entries::Entry>>::write(w, entries);
  w.key("total_minutes");
  // Covers just the entries passed in: a caller that cut the list short gets the total of the
  // shortened list.
  w.integer(minutes_of(entries));
  w.string_member("company_id", company_id);
  w.key("recommended_actions");
  w.begin_array();
  // The names come from a constant, so they are written even when the company has no entries.
  for (std::string_view action : time_entries::kRecommendedActions) w.string(action);
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

// Echoes the record that was handed to the store and reads nothing back; the id is a separate
// argument.
std::string created_json(std::int64_t id, const time_entries::NewEntry& entry) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "created");
  w.key("id");
  w.integer(id);
  w.string_member("company_id", entry.company_id);
  w.string_member("action", entry.action);
  w.key("minutes");
  w.integer(entry.minutes);
  w.string_member("entry_date", entry.entry_date);
  w.end_object();
  return std::move(w).take();
}

std::string summary_json(const std::vector<time_entries::ActionTotal>& totals, std::string_view company_id,
                         const std::optional<std::string>& from, const std::optional<std::string>& to) {
  json::Writer w;
  w.begin_object();
  w.string_member("company_id", company_id);
  // The key is written before the optional is looked at, so "from" and "to" appear whether or not
  // a bound was given.
  w.key("from");
  json::Codec<std::optional<std::string>>::write(w, from);
  w.key("to");
  json::Codec<std::optional<std::string>>::write(w, to);
  w.key("total_minutes");
  // Equals the sum over "by_action": activities of 120 and 45 minutes give 165.
  w.integer(minutes_of(totals));
  w.key("by_action");
  json::Codec<std::vector<time_entries::ActionTotal>>::write(w, totals);
  w.end_object();
  return std::move(w).take();
}

std::string deleted_json(std::int64_t id) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "deleted");
  w.key("id");
  w.integer(id);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::time_entries_render
