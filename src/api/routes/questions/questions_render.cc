// The JSON forms of the question threads' records and the answers of their routes.
#include "api/routes/questions/questions_render.h"

#include "json/record.h"
#include "json/writer.h"

namespace mendavor::json {

constexpr FieldDef<collaboration::questions::ThreadSummary> kThreadSummaryFields[] = {
    field<&collaboration::questions::ThreadSummary::transaction_id>("transaction_id"),
    field<&collaboration::questions::ThreadSummary::status>("status"),
    field<&collaboration::questions::ThreadSummary::last_message_at>("last_message_at"),
    field<&collaboration::questions::ThreadSummary::last_message_by_role>("last_message_by_role", Presence::Optional),
    field<&collaboration::questions::ThreadSummary::resolved_at>("resolved_at", Presence::Optional),
    field<&collaboration::questions::ThreadSummary::tx_date>("tx_date", Presence::Optional),
    field<&collaboration::questions::ThreadSummary::tx_description>("tx_description", Presence::Optional),
    field<&collaboration::questions::ThreadSummary::journal_id>("journal_id", Presence::Optional),
    field<&collaboration::questions::ThreadSummary::msg_count>("msg_count"),
};
MENDAVOR_JSON_FIELDS(collaboration::questions::ThreadSummary, kThreadSummaryFields)

constexpr FieldDef<collaboration::questions::Message> kMessageFields[] = {
    field<&collaboration::questions::Message::id>("id"),
    field<&collaboration::questions::Message::author_user_id>("author_user_id"),
    field<&collaboration::questions::Message::author_display_name>("author_display_name"),
    field<&collaboration::questions::Message::author_role>("author_role"),
    field<&collaboration::questions::Message::body>("body"),
    field<&collaboration::questions::Message::created_at>("created_at"),
};
MENDAVOR_JSON_FIELDS(collaboration::questions::Message, kMessageFields)

}  // namespace mendavor::json

namespace mendavor::api::questions_render {

std::string thread_json(const std::vector<collaboration::questions::Message>& messages,
                        const std::optional<collaboration::questions::ThreadState>& thread) {
  json::Writer w;
  w.begin_object();
  w.key("messages");
  json::Codec<std::vector<collaboration::questions::Message>>::write(w, messages);
  w.key("thread");
  w.begin_object();
  if (thread) {
    w.string_member("status", thread->status);
    w.string_member("last_message_at", thread->last_message_at);
    w.key("last_message_by_role");
    json::Codec<std::optional<std::string>>::write(w, thread->last_message_by_role);
    w.key("resolved_at");
    json::Codec<std::optional<std::string>>::write(w, thread->resolved_at);
  } else {
    w.string_member("status", "none");
  }
  w.end_object();
  w.end_object();
  return std::move(w).take();
}

std::string posted_json(std::int64_t message_id, std::string_view author_role, std::string_view created_at) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "posted");
  w.key("id");
  w.integer(message_id);
  w.string_member("author_role", author_role);
  w.string_member("created_at", created_at);
  w.end_object();
  return std::move(w).take();
}

std::string resolved_json(std::string_view resolved_at) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "resolved");
  w.string_member("resolved_at", resolved_at);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::questions_render
