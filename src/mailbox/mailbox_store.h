// The rows of the receipt mailbox as the mailbox code sees them, and the statements that write
// them: a fetched mail with its attachments, and a company's filters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// Replaces every field of the company's filter `id`; no such filter changes nothing. Failure:
// Storage "filter update: ...".
Result<void> update_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id,
                                   const MailboxFilterRow& filter);
// Deletes the company's filter `id`, if there is one. Failure: Storage "filter delete: ...".
Result<void> delete_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id);

}  // namespace mendavor::mailbox
