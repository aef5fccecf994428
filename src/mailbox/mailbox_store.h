// The rows of the receipt mailbox as the mailbox code sees them, and the statements that write
// them: a fetched mail with its attachments, and a company's filters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "storage/row.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::mailbox {

struct FetchedMessage;

// The four values of mailbox_messages.status (the schema admits no other).
enum class MailboxMessageStatus { Pending, Processed, Error, Dismissed };
std::string_view status_text(MailboxMessageStatus status);

// One row of mailbox_messages as the message list shows it (the company is not part of it).
struct MailboxMessage {
  std::int64_t id = 0;
  std::int64_t imap_uid = 0;
  std::string folder;
  std::string sender;
  std::string subject;
  std::string received_at;
  std::int64_t attachment_count = 0;
  std::string status;
  std::optional<std::string> error_message;
  std::string created_at;
};

// One row of mailbox_attachments.
struct MailboxAttachment {
  std::int64_t id = 0;
  std::int64_t message_id = 0;
  std::string filename;
  std::string content_type;
  std::vector<std::uint8_t> bytes;
};

// One row of mailbox_filters as the filter routes list and write it.
struct MailboxFilterRow {
  std::int64_t id = 0;
  std::string name;
  bool enabled = true;
  std::optional<std::string> sender_pattern;
  std::optional<std::string> subject_pattern;
  std::string require_attachment = "any";
  std::int64_t sort_order = 0;
};

// The row readers: a value that does not read in its type gives 0, "", null, false or "any".
MailboxMessage mailbox_message_from_row(const storage::Row& row);
MailboxFilterRow mailbox_filter_from_row(const storage::Row& row);
// (filename, bytes) of each attachment row, in row order.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> attachment_files_from_rows(
    const std::vector<storage::Row>& rows);

// One attachment as the download serves it, with the company of its message.
struct StoredAttachment {
  std::string company_id;
  std::string filename;
  std::string content_type;
  std::string bytes;
};

// A phone capture: the uploaded file and what the user typed with it.
struct MobileCapture {
  std::string company_id;
  std::string sender;  // the session user's id, or "mobile"
  std::string subject;
  std::string filename;
  std::string content_type;
  std::string bytes;
  std::optional<std::string> amount;
  std::string currency;
  std::optional<std::string> category;
  std::optional<std::string> receipt_date;
  std::optional<std::string> notes;
  std::optional<std::string> captured_by;  // the session user's id
};

// Up to 200 messages of the company, newest `received_at` first: those in `status` (compared as
// given), or every status when `status` is nullopt. Failure: Storage with the database's text.
Result<std::vector<MailboxMessage>> list_mailbox_messages(storage::Pool& pool, std::string_view company_id,
                                                          std::optional<std::string_view> status);
// The company of message `id`; nullopt when there is no such message. Failure: Storage.
Result<std::optional<std::string>> mailbox_message_company(storage::Pool& pool, std::int64_t id);
// Sets message `id` to `status` from whatever it was (error_message untouched); false when there
// is no such message. Failure: Storage.
Result<bool> set_mailbox_message_status(storage::Pool& pool, std::int64_t id, MailboxMessageStatus status);
// Sets message `id` to "error" with `error_message`. Failure: Storage.
Result<void> set_mailbox_message_error(storage::Pool& pool, std::int64_t id, std::string_view error_message);
// Attachment `id` with its message's company; nullopt when there is none. Failure: Storage.
Result<std::optional<StoredAttachment>> load_mailbox_attachment(storage::Pool& pool, std::int64_t id);
// (filename, bytes) of every attachment of message `message_id`, in the order they were stored.
// Failure: Storage.
Result<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> mailbox_message_files(storage::Pool& pool,
                                                                                             std::int64_t message_id);

// Stores a capture as a pending message of folder "MOBILE" received at `at`, with its one
// attachment and its `mobile_captures` row, in one transaction. The message's `imap_uid` is `at`
// in milliseconds since the epoch, or the next free millisecond when the company's folder has that
// one already (two captures in one millisecond). The message id. Failure: Storage with the
// database's text; nothing written.
Result<std::int64_t> store_mobile_capture(storage::Pool& pool, const MobileCapture& capture, clock::TimePoint at);

// Stores a fetched mail of `folder` as a pending message with its attachments, in one
// transaction. Success: true when stored now, false when the company already had that folder's
// UID (nothing written). Failure: Storage with the database's text; nothing written.
Result<bool> store_fetched_message(storage::Pool& pool, std::string_view company_id, std::string_view folder,
                                   const FetchedMessage& message);

// The company's filters by sort_order, then id, disabled ones too. Failure: Storage "filters
// list: ...".
Result<std::vector<MailboxFilterRow>> list_mailbox_filters(storage::Pool& pool, std::string_view company_id);
// Inserts `filter` (its id ignored); the new id. Failure: Storage "filter create: ..." (also for
// a company that does not exist).
Result<std::int64_t> create_mailbox_filter(storage::Pool& pool, std::string_view company_id,
                                           const MailboxFilterRow& filter);
// Replaces every field of the company's filter `id`. Failure: NotFound("MailboxFilter", id) when
// the company has no such filter; Storage "filter update: ...".
Result<void> update_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id,
                                   const MailboxFilterRow& filter);
// Deletes the company's filter `id`. Failure: NotFound("MailboxFilter", id) when the company has
// no such filter; Storage "filter delete: ...".
Result<void> delete_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id);

}  // namespace mendavor::mailbox
