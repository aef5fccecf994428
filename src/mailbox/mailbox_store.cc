// The statements of the receipt mailbox's rows.
#include "mailbox/mailbox_store.h"

#include "mailbox/imap_client.h"
#include "storage/pool.h"

namespace mendavor::mailbox {
namespace {

// Reads and writes the receipt mailbox's tables through storage::Pool: messages with their
// attachments, phone captures and filters. Storing a mail or a capture touches several tables, so
// it runs in one begin_immediate() transaction, and each failure returns before commit(). Lists go
// through the lenient row readers, while single lookups read text columns strictly and pass a
// failure on. The filter functions send database errors through prefixed(), which names the
// operation and falls back to message() when text() is empty; its result is a storage error
// whatever came in.
DomainError prefixed(std::string_view prefix, const DomainError& error) {
  return DomainError::storage(std::string(prefix) + (error.text().empty() ? error.message() : error.text()));
}

// An empty pattern means no pattern.
std::optional<std::string> stored_pattern(const std::optional<std::string>& pattern) {
  // Create and update both pass patterns through here, so "" and an absent pattern are stored
  // alike.
  if (!pattern || pattern->empty()) return std::nullopt;
  return pattern;
}

}  // namespace

// These words go into the status column as they are. "pending" and "error" are also written out in
// the SQL below, so a changed word must change there too.
std::string_view status_text(MailboxMessageStatus status) {
  switch (status) {
    case MailboxMessageStatus::Pending: return "pending";
    case MailboxMessageStatus::Processed: return "processed";
    case MailboxMessageStatus::Error: return "error";
    case MailboxMessageStatus::Dismissed: return "dismissed";
  }
  // Reached only by a value outside the four enumerators, such as one made by a cast. The switch
  // has no default, which lets compilers warn when a new enumerator lacks its case.
  return "pending";
}

MailboxMessage mailbox_message_from_row(const storage::Row& row) {
  // Filled by position, so the order must follow the fields of MailboxMessage. Swapping id and
  // imap_uid, both integers, would still compile. error_message has no fallback and keeps an
  // absent value apart from an empty one.
  return {row.lenient_int64("id").value_or(0),
          row.lenient_int64("imap_uid").value_or(0),
          row.lenient_text("folder").value_or(""),
          row.lenient_text("sender").value_or(""),
          row.lenient_text("subject").value_or(""),
          row.lenient_text("received_at").value_or(""),
          row.lenient_int64("attachment_count").value_or(0),
          row.lenient_text("status").value_or(""),
          row.lenient_text("error_message"),
          row.lenient_text("created_at").value_or("")};
}

MailboxFilterRow mailbox_filter_from_row(const storage::Row& row) {
  auto enabled = row.lenient_int64("enabled");
  // Also filled by position. An unreadable `enabled` gives false, although the struct's own
  // default is true; any number but 0 gives true.
  return {row.lenient_int64("id").value_or(0),        row.lenient_text("name").value_or(""),
          enabled.has_value() && *enabled != 0,       row.lenient_text("sender_pattern"),
          row.lenient_text("subject_pattern"),        row.lenient_text("require_attachment").value_or("any"),
          row.lenient_int64("sort_order").value_or(0)};
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> attachment_files_from_rows(
    const std::vector<storage::Row>& rows) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const storage::Row& row : rows) {
    std::vector<std::uint8_t> bytes;
    // The value may come back as a blob or as text, and both are taken byte for byte. Anything
    // else leaves `bytes` empty, but the file is still listed, so the result has one entry per
    // row.
    if (const storage::SqlValue* value = row.find("bytes")) {
      if (const auto* blob = std::get_if<storage::Blob>(value)) bytes = blob->bytes;
      if (const auto* text = std::get_if<std::string>(value)) bytes.assign(text->begin(), text->end());
    }
    files.emplace_back(row.lenient_text("filename").value_or(""), std::move(bytes));
  }
  return files;
}

// May be called again for the same mail: company, folder and UID together identify it, and the
// first stored copy stays as it is.
Result<bool> store_fetched_message(storage::Pool& pool, std::string_view company_id, std::string_view folder,
                                   const FetchedMessage& message) {
  auto tx = pool.begin_immediate();
  if (!tx) return std::unexpected(tx.error());
  // An insert that meets an existing key changes 0 rows instead of failing, which the test below
  // turns into false. The attachment count is stored with the message, so listing messages needs
  // no look at the attachments.
  auto inserted = tx->execute(
      "INSERT OR IGNORE INTO mailbox_messages (company_id, imap_uid, folder, sender, subject, received_at, "
      "attachment_count, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending')",
      {company_id, std::int64_t{message.uid}, folder, message.sender, message.subject, message.received_at,
       static_cast<std::int64_t>(message.attachments.size())});
  if (!inserted) return std::unexpected(inserted.error());
  if (*inserted == 0) return false;  // stored before; the transaction ends without changes
  // The row id belongs to the connection, so it is asked of the transaction's own one. It must be
  // read after the test for 0, since an ignored insert leaves an older id in place, and before the
  // attachment inserts, which replace it.
  std::int64_t message_id = tx->with_connection([](storage::Connection& c) { return c.last_insert_rowid(); });
  for (const FetchedAttachment& attachment : message.attachments) {
    storage::Blob bytes{std::vector<std::uint8_t>(attachment.bytes.begin(), attachment.bytes.end())};
    auto written = tx->execute(
        "INSERT INTO mailbox_attachments (message_id, filename, content_type, bytes) VALUES (?1, ?2, ?3, ?4)",
        {message_id, attachment.filename, attachment.content_type, std::move(bytes)});
    // Returning here leaves the transaction uncommitted, so the message row does not stay behind
    // with only some of its attachments.
    if (!written) return std::unexpected(written.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return true;
}

Result<std::vector<MailboxMessage>> list_mailbox_messages(storage::Pool& pool, std::string_view company_id,
                                                          std::optional<std::string_view> status) {
  // The trailing blank is needed, as the WHERE clause is appended directly. The column names are
  // those mailbox_message_from_row() looks up.
  constexpr std::string_view kColumns =
      "SELECT id, imap_uid, folder, sender, subject, received_at, attachment_count, status, error_message, "
      "created_at FROM mailbox_messages ";
  // The status is bound as a value and not checked against the enum: an unknown word gives an
  // empty list, not a failure.
  auto rows = status
                  ? pool.fetch_all(std::string(kColumns) +
                                       "WHERE company_id = ?1 AND status = ?2 ORDER BY received_at DESC LIMIT 200",
                                   {company_id, *status})
                  : pool.fetch_all(std::string(kColumns) + "WHERE company_id = ?1 ORDER BY received_at DESC LIMIT 200",
                                   {company_id});
  if (!rows) return std::unexpected(rows.error());
  std::vector<MailboxMessage> messages;
  messages.reserve(rows->size());
  for (const storage::Row& row : *rows) messages.push_back(mailbox_message_from_row(row));
  return messages;
}

Result<std::optional<std::string>> mailbox_message_company(storage::Pool& pool, std::int64_t id) {
  auto row = TRY(pool.fetch_optional("SELECT company_id FROM mailbox_messages WHERE id = ?1", {id}));
  if (!row) return std::nullopt;
  // A strict read: a company that is not readable as text is a failure, and does not pass for a
  // missing message.
  return TRY(row->text("company_id"));
}

Result<bool> set_mailbox_message_status(storage::Pool& pool, std::int64_t id, MailboxMessageStatus status) {
  auto changed = TRY(pool.execute("UPDATE mailbox_messages SET status = ?1 WHERE id = ?2", {status_text(status), id}));
  // SQLite counts the rows an UPDATE matches, even when the value stays the same, so setting
  // "processed" twice gives true both times.
  return changed > 0;
}

// The number of changed rows is not looked at: an id without a message gives success too, unlike
// in set_mailbox_message_status().
Result<void> set_mailbox_message_error(storage::Pool& pool, std::int64_t id, std::string_view error_message) {
  TRY(pool.execute("UPDATE mailbox_messages SET status = 'error', error_message = ?1 WHERE id = ?2",
                   {error_message, id}));
  return {};
}

Result<std::optional<StoredAttachment>> load_mailbox_attachment(storage::Pool& pool, std::int64_t id) {
  auto row =
      TRY(pool.fetch_optional("SELECT m.company_id, a.filename, a.content_type, a.bytes FROM mailbox_attachments a "
                              "JOIN mailbox_messages m ON m.id = a.message_id WHERE a.id = ?1",
                              {id}));
  if (!row) return std::nullopt;
  StoredAttachment attachment{
      TRY(row->text("company_id")), TRY(row->text("filename")), TRY(row->text("content_type")), {}};
  // Takes blob and text as attachment_files_from_rows() does, but into a std::string. Any other
  // value leaves the contents empty, without a failure.
  if (const storage::SqlValue* value = row->find("bytes")) {
    if (const auto* blob = std::get_if<storage::Blob>(value))
      attachment.bytes.assign(blob->bytes.begin(), blob->bytes.end());
    if (const auto* text = std::get_if<std::string>(value)) attachment.bytes = *text;
  }
  return attachment;
}

Result<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> mailbox_message_files(storage::Pool& pool,
                                                                                             std::int64_t message_id) {
  // A message without attachments and an id without a message both give an empty list.
  auto rows = TRY(pool.fetch_all("SELECT filename, bytes FROM mailbox_attachments WHERE message_id = ?1 ORDER BY id",
                                 {message_id}));
  return attachment_files_from_rows(rows);
}

Result<std::int64_t> store_mobile_capture(storage::Pool& pool, const MobileCapture& capture, clock::TimePoint at) {
  // Each taken millisecond moves the uid on by one; the transaction keeps other writers out while
  // a free one is looked for, and a few dozen captures of one company share no millisecond.
  constexpr int kUidAttempts = 1000;
  // An `at` of 1700000000.123 seconds gives uid 1700000000123; if that is taken, 1700000000124 is
  // tried next.
  std::int64_t uid = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  // Made from `at` and not from the uid, so the time received stays true when the uid has to move
  // on.
  const std::string received_at = clock::to_sql_datetime(at);
  auto db = TRY(pool.begin_immediate());
  std::optional<std::int64_t> message_id;
  for (int attempt = 0; attempt < kUidAttempts && !message_id; ++attempt, ++uid) {
    // On a taken uid, DO NOTHING returns no row, so an empty result means "try the next one". Only
    // a conflict on these three columns is passed over; other database errors leave through TRY.
    // RETURNING hands over the new id in the same step.
    auto inserted = TRY(db.fetch_optional(
        "INSERT INTO mailbox_messages (company_id, imap_uid, folder, sender, subject, received_at, attachment_count, "
        "status) VALUES (?1, ?2, 'MOBILE', ?3, ?4, ?5, 1, 'pending') "
        "ON CONFLICT (company_id, folder, imap_uid) DO NOTHING RETURNING id",
        {capture.company_id, uid, capture.sender, capture.subject, received_at}));
    if (inserted) message_id = TRY(inserted->int64("id"));
  }
  if (!message_id) return std::unexpected(DomainError::storage("no free mobile capture uid"));
  TRY(db.execute("INSERT INTO mailbox_attachments (message_id, filename, content_type, bytes) VALUES (?1, ?2, ?3, ?4)",
                 {*message_id, capture.filename, capture.content_type,
                  storage::Blob{std::vector<std::uint8_t>(capture.bytes.begin(), capture.bytes.end())}}));
  // Both this row and the attachment refer to the message by its id, so they can only follow the
  // loop that finds it.
  TRY(db.execute(
      "INSERT INTO mobile_captures (mailbox_message_id, company_id, amount, currency, category, receipt_date, notes, "
      "captured_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {*message_id, capture.company_id, capture.amount, capture.currency, capture.category, capture.receipt_date,
       capture.notes, capture.captured_by}));
  TRY(db.commit());
  return *message_id;
}

Result<std::vector<MailboxFilterRow>> list_mailbox_filters(storage::Pool& pool, std::string_view company_id) {
  auto rows = pool.fetch_all(
      "SELECT id, name, enabled, sender_pattern, subject_pattern, require_attachment, sort_order "
      "FROM mailbox_filters WHERE company_id = ?1 ORDER BY sort_order, id",
      {company_id});
  if (!rows) return std::unexpected(prefixed("filters list: ", rows.error()));
  std::vector<MailboxFilterRow> filters;
  filters.reserve(rows->size());
  for (const storage::Row& row : *rows) filters.push_back(mailbox_filter_from_row(row));
  return filters;
}

Result<std::int64_t> create_mailbox_filter(storage::Pool& pool, std::string_view company_id,
                                           const MailboxFilterRow& filter) {
  // Insert and last_insert_rowid() must use one connection, as SQLite keeps that id per
  // connection. The lease holds it for both calls.
  auto lease = pool.acquire();
  if (!lease) return std::unexpected(prefixed("filter create: ", lease.error()));
  auto inserted = lease->execute(
      "INSERT INTO mailbox_filters (company_id, name, enabled, sender_pattern, subject_pattern, "
      "require_attachment, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {company_id, filter.name, filter.enabled, stored_pattern(filter.sender_pattern),
       stored_pattern(filter.subject_pattern), filter.require_attachment, filter.sort_order});
  if (!inserted) return std::unexpected(prefixed("filter create: ", inserted.error()));
  return lease->connection().last_insert_rowid();
}

namespace {

// Shared by update and delete, which call it when their statement changed no row.
Result<void> filter_not_found(std::int64_t id) {
  return fail(DomainError::not_found("MailboxFilter", std::to_string(id)));
}

}  // namespace

Result<void> update_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id,
                                   const MailboxFilterRow& filter) {
  // The parameter `id` picks the row and filter.id is ignored. Fields the caller leaves at their
  // defaults overwrite the stored ones, so a change to one field needs the others filled in as
  // well.
  auto updated = pool.execute(
      "UPDATE mailbox_filters SET name=?1, enabled=?2, sender_pattern=?3, subject_pattern=?4, "
      "require_attachment=?5, sort_order=?6 WHERE id=?7 AND company_id=?8",
      {filter.name, filter.enabled, stored_pattern(filter.sender_pattern), stored_pattern(filter.subject_pattern),
       filter.require_attachment, filter.sort_order, id, company_id});
  if (!updated) return std::unexpected(prefixed("filter update: ", updated.error()));
  // Matching rows are counted even when no value differs, so saving an unchanged filter succeeds.
  // A filter of another company gives the same answer as one that does not exist.
  if (*updated == 0) return filter_not_found(id);
  return {};
}

Result<void> delete_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  auto deleted = pool.execute("DELETE FROM mailbox_filters WHERE id=?1 AND company_id=?2", {id, company_id});
  if (!deleted) return std::unexpected(prefixed("filter delete: ", deleted.error()));
  // Deleting the same filter twice gives not found the second time.
  if (*deleted == 0) return filter_not_found(id);
  return {};
}

}  // namespace mendavor::mailbox
