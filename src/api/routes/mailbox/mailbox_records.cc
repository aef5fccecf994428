// Field tables of the mailbox records.
#include "api/routes/mailbox/mailbox_records.h"

#include "json/record.h"

namespace mendavor::json {

constexpr FieldDef<FilterBody> kFilterBodyFields[] = {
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
MENDAVOR_JSON_FIELDS(FilterBody, kFilterBodyFields)

constexpr FieldDef<PollNowBody> kPollNowBodyFields[] = {
    field<&PollNowBody::company_id>("company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(PollNowBody, kPollNowBodyFields)

constexpr FieldDef<MessageListQuery> kMessageListQueryFields[] = {
    field<&MessageListQuery::company_id>("company_id", Presence::Optional),
    field<&MessageListQuery::status>("status", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(MessageListQuery, kMessageListQueryFields)

using mailbox::MailboxFilterRow;
constexpr FieldDef<MailboxFilterRow> kMailboxFilterRowFields[] = {
    field<&MailboxFilterRow::id>("id"),
    field<&MailboxFilterRow::name>("name"),
    field<&MailboxFilterRow::enabled>("enabled"),
    field<&MailboxFilterRow::sender_pattern>("sender_pattern", Presence::Optional),
    field<&MailboxFilterRow::subject_pattern>("subject_pattern", Presence::Optional),
    field<&MailboxFilterRow::require_attachment>("require_attachment"),
    field<&MailboxFilterRow::sort_order>("sort_order"),
};
MENDAVOR_JSON_FIELDS(MailboxFilterRow, kMailboxFilterRowFields)

using mailbox::MailboxMessage;
constexpr FieldDef<MailboxMessage> kMailboxMessageFields[] = {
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
MENDAVOR_JSON_FIELDS(MailboxMessage, kMailboxMessageFields)

}  // namespace mendavor::json
