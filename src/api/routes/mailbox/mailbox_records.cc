// Field tables of the mailbox records.
#include "api/routes/mailbox/mailbox_records.h"

#include "json/record.h"

namespace mendavor::json {

const RecordDesc<FilterBody>& Codec<FilterBody>::desc() {
  static constexpr FieldDef<FilterBody> kFields[] = {
      field<&FilterBody::company_id>("company_id", Presence::Optional),
      field<&FilterBody::name>("name"),
      defaulting_to(field<&FilterBody::enabled>("enabled", Presence::Defaulted),
                    [](FilterBody& body) { body.enabled = true; }),
      field<&FilterBody::sender_pattern>("sender_pattern", Presence::Optional),
      field<&FilterBody::subject_pattern>("subject_pattern", Presence::Optional),
      defaulting_to(field<&FilterBody::require_attachment>("require_attachment", Presence::Defaulted),
                    [](FilterBody& body) { body.require_attachment = "any"; }),
      field<&FilterBody::sort_order>("sort_order", Presence::Defaulted),
  };
  static constexpr RecordDesc<FilterBody> kDesc{"FilterBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(FilterBody)

const RecordDesc<PollNowBody>& Codec<PollNowBody>::desc() {
  static constexpr FieldDef<PollNowBody> kFields[] = {
      field<&PollNowBody::company_id>("company_id", Presence::Optional),
  };
  static constexpr RecordDesc<PollNowBody> kDesc{"PollNowBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(PollNowBody)

const RecordDesc<MessageListQuery>& Codec<MessageListQuery>::desc() {
  static constexpr FieldDef<MessageListQuery> kFields[] = {
      field<&MessageListQuery::company_id>("company_id", Presence::Optional),
      field<&MessageListQuery::status>("status", Presence::Optional),
  };
  static constexpr RecordDesc<MessageListQuery> kDesc{"MessageListQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(MessageListQuery)

using mailbox::MailboxFilterRow;
const RecordDesc<MailboxFilterRow>& Codec<MailboxFilterRow>::desc() {
  static constexpr FieldDef<MailboxFilterRow> kFields[] = {
      field<&MailboxFilterRow::id>("id"),
      field<&MailboxFilterRow::name>("name"),
      field<&MailboxFilterRow::enabled>("enabled"),
      field<&MailboxFilterRow::sender_pattern>("sender_pattern", Presence::Optional),
      field<&MailboxFilterRow::subject_pattern>("subject_pattern", Presence::Optional),
      field<&MailboxFilterRow::require_attachment>("require_attachment"),
      field<&MailboxFilterRow::sort_order>("sort_order"),
  };
  static constexpr RecordDesc<MailboxFilterRow> kDesc{"MailboxFilterRow", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(MailboxFilterRow)

using mailbox::MailboxMessage;
const RecordDesc<MailboxMessage>& Codec<MailboxMessage>::desc() {
  static constexpr FieldDef<MailboxMessage> kFields[] = {
      field<&MailboxMessage::id>("id"),
      field<&MailboxMessage::imap_uid>("imap_uid"),
      field<&MailboxMessage::folder>("folder"),
      field<&MailboxMessage::sender>("sender"),
      field<&MailboxMessage::subject>("subject"),
      field<&MailboxMessage::received_at>("received_at"),
      field<&MailboxMessage::attachment_count>("attachment_count"),
      field<&MailboxMessage::status>("status"),
      field<&MailboxMessage::error_message>("error_message", Presence::Optional),
      field<&MailboxMessage::created_at>("created_at"),
  };
  static constexpr RecordDesc<MailboxMessage> kDesc{"MailboxMessage", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(MailboxMessage)

}  // namespace mendavor::json
