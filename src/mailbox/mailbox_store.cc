// The statements of the receipt mailbox's rows.
#include "mailbox/mailbox_store.h"

#include "mailbox/imap_client.h"
#include "storage/pool.h"

namespace mendavor::mailbox {
namespace {

DomainError prefixed(std::string_view prefix, const DomainError& error) {
  return DomainError::storage(std::string(prefix) + (error.text().empty() ? error.message() : error.text()));
}

// An empty pattern means no pattern.
std::optional<std::string> stored_pattern(const std::optional<std::string>& pattern) {
  if (!pattern || pattern->empty()) return std::nullopt;
  return pattern;
}

}  // namespace

std::string_view status_text(MailboxMessageStatus status) {
  switch (status) {
    case MailboxMessageStatus::Pending: return "pending";
    case MailboxMessageStatus::Processed: return "processed";
    case MailboxMessageStatus::Error: return "error";
    case MailboxMessageStatus::Dismissed: return "dismissed";
  }
  return "pending";
}

MailboxMessage mailbox_message_from_row(const storage::Row& row) {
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
  return {row.lenient_int64("id").value_or(0),
          row.lenient_text("name").value_or(""),
          enabled.has_value() && *enabled != 0,
          row.lenient_text("sender_pattern"),
          row.lenient_text("subject_pattern"),
          row.lenient_text("require_attachment").value_or("any"),
          row.lenient_int64("sort_order").value_or(0)};
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> attachment_files_from_rows(
    const std::vector<storage::Row>& rows) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const storage::Row& row : rows) {
    std::vector<std::uint8_t> bytes;
    if (const storage::SqlValue* value = row.find("bytes")) {
      if (const auto* blob = std::get_if<storage::Blob>(value)) bytes = blob->bytes;
      if (const auto* text = std::get_if<std::string>(value)) bytes.assign(text->begin(), text->end());
    }
    files.emplace_back(row.lenient_text("filename").value_or(""), std::move(bytes));
  }
  return files;
}

Result<bool> store_fetched_message(storage::Pool& pool, std::string_view company_id, std::string_view folder,
                                   const FetchedMessage& message) {
  auto tx = pool.begin_immediate();
  if (!tx) return std::unexpected(tx.error());
  auto inserted = tx->execute(
      "INSERT OR IGNORE INTO mailbox_messages (company_id, imap_uid, folder, sender, subject, received_at, "
      "attachment_count, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending')",
      {company_id, std::int64_t{message.uid}, folder, message.sender, message.subject, message.received_at,
       static_cast<std::int64_t>(message.attachments.size())});
  if (!inserted) return std::unexpected(inserted.error());
  if (*inserted == 0) return false;  // stored before; the transaction ends without changes
  std::int64_t message_id = tx->with_connection([](storage::Connection& c) { return c.last_insert_rowid(); });
  for (const FetchedAttachment& attachment : message.attachments) {
    storage::Blob bytes{std::vector<std::uint8_t>(attachment.bytes.begin(), attachment.bytes.end())};
    auto written = tx->execute(
        "INSERT INTO mailbox_attachments (message_id, filename, content_type, bytes) VALUES (?1, ?2, ?3, ?4)",
        {message_id, attachment.filename, attachment.content_type, std::move(bytes)});
    if (!written) return std::unexpected(written.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return true;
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

Result<void> update_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id,
                                   const MailboxFilterRow& filter) {
  auto updated = pool.execute(
      "UPDATE mailbox_filters SET name=?1, enabled=?2, sender_pattern=?3, subject_pattern=?4, "
      "require_attachment=?5, sort_order=?6 WHERE id=?7 AND company_id=?8",
      {filter.name, filter.enabled, stored_pattern(filter.sender_pattern), stored_pattern(filter.subject_pattern),
       filter.require_attachment, filter.sort_order, id, company_id});
  if (!updated) return std::unexpected(prefixed("filter update: ", updated.error()));
  return {};
}

Result<void> delete_mailbox_filter(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  auto deleted = pool.execute("DELETE FROM mailbox_filters WHERE id=?1 AND company_id=?2", {id, company_id});
  if (!deleted) return std::unexpected(prefixed("filter delete: ", deleted.error()));
  return {};
}

}  // namespace mendavor::mailbox
