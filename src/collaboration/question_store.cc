// The question threads' roles and statements.
#include "collaboration/question_store.h"

#include <fmt/format.h>

#include "core/validation.h"
#include "ledger/reference_checks.h"
#include "storage/row_decoders.h"

namespace mendavor::collaboration::questions {
namespace {

// The three conditions are fixed texts: the request's own status text never enters a statement.
std::string_view status_condition(ThreadFilter filter) {
  // Open leaves the switch and shares the final return, so the narrowest list is also what a value
  // outside the enum would get.
  switch (filter) {
    case ThreadFilter::All: return "";
    case ThreadFilter::Resolved: return " AND th.status = 'resolved'";
    case ThreadFilter::Open: break;
  }
  return " AND th.status = 'open'";
}

}  // namespace

// The role follows from membership of one of three groups, matched by exact name. The outer test
// is for a statement that succeeded, the inner one for a row found; a failed lookup therefore
// gives kClient just as no membership does, and the error is not passed on.
std::string question_role(storage::Pool& pool, std::string_view user_id) {
  auto row = pool.fetch_optional(
      "SELECT 1 FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id "
      "WHERE ug.user_id = ?1 AND g.name IN ('Admin', 'Boekhouder', 'Api') LIMIT 1",
      {user_id});
  return std::string(row && row->has_value() ? kAccountant : kClient);
}

// The match is exact, so "Resolved", an empty text and no status at all give Open.
ThreadFilter thread_filter_of(const std::optional<std::string>& status) {
  if (status && *status == "all") return ThreadFilter::All;
  if (status && *status == "resolved") return ThreadFilter::Resolved;
  return ThreadFilter::Open;
}

// The LEFT JOIN keeps a thread in the list even when no booking row matches it; its tx_date,
// tx_description and journal_id are then NULL. The message count is taken by a subquery per
// thread, so the join cannot multiply rows. Only fixed texts and the constant limit are formatted
// into the statement; the company is bound.
Result<std::vector<ThreadSummary>> list_threads(storage::Pool& pool, std::string_view company_id, ThreadFilter filter) {
  const std::string sql = fmt::format(
      "SELECT th.transaction_id, th.status, th.last_message_at, th.last_message_by_role, th.resolved_at, "
      "t.date AS tx_date, t.description AS tx_description, t.journal_id, "
      "(SELECT COUNT(*) FROM transaction_questions q WHERE q.company_id = th.company_id "
      "AND q.transaction_id = th.transaction_id) AS msg_count "
      "FROM transaction_question_threads th "
      "LEFT JOIN transactions t ON t.company_id = th.company_id AND t.id = th.transaction_id "
      "WHERE th.company_id = ?1{} ORDER BY th.last_message_at DESC LIMIT {}",
      status_condition(filter), kThreadListLimit);
  auto rows = TRY(pool.fetch_all(sql, {company_id}));
  // Columns a thread may lack stay optional, so that a caller can tell a missing value from an
  // empty one. The others fall back to 0 or an empty text, and the row stays in the list.
  return storage::decode_rows(rows, [](const storage::Row& row) {
    return ThreadSummary{
        .transaction_id = row.lenient_int64("transaction_id").value_or(0),
        .status = row.lenient_text("status").value_or(""),
        .last_message_at = row.lenient_text("last_message_at").value_or(""),
        .last_message_by_role = row.lenient_text("last_message_by_role"),
        .resolved_at = row.lenient_text("resolved_at"),
        .tx_date = row.lenient_text("tx_date"),
        .tx_description = row.lenient_text("tx_description"),
        .journal_id = row.lenient_text("journal_id"),
        .msg_count = row.lenient_int64("msg_count").value_or(0),
    };
  });
}

// Ordered by id, not by created_at, because that time is supplied by the caller of post_message
// and two messages may carry the same one. A booking without messages gives an empty list, not an
// error.
Result<std::vector<Message>> thread_messages(storage::Pool& pool, std::string_view company_id,
                                             std::int64_t transaction_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT id, author_user_id, author_display_name, author_role, body, created_at FROM transaction_questions "
      "WHERE company_id = ?1 AND transaction_id = ?2 ORDER BY id ASC",
      {company_id, transaction_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) {
    return Message{
        .id = row.lenient_int64("id").value_or(0),
        .author_user_id = row.lenient_text("author_user_id").value_or(""),
        .author_display_name = row.lenient_text("author_display_name").value_or(""),
        .author_role = row.lenient_text("author_role").value_or(""),
        .body = row.lenient_text("body").value_or(""),
        .created_at = row.lenient_text("created_at").value_or(""),
    };
  });
}

// An empty optional means the booking has no thread row, which is the case until post_message
// writes one; a failing statement comes back as the error instead.
Result<std::optional<ThreadState>> thread_state(storage::Pool& pool, std::string_view company_id,
                                                std::int64_t transaction_id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT status, last_message_at, last_message_by_role, resolved_at FROM transaction_question_threads "
      "WHERE company_id = ?1 AND transaction_id = ?2",
      {company_id, transaction_id}));
  if (!row) return std::nullopt;
  return ThreadState{
      .status = row->lenient_text("status").value_or(""),
      .last_message_at = row->lenient_text("last_message_at").value_or(""),
      .last_message_by_role = row->lenient_text("last_message_by_role"),
      .resolved_at = row->lenient_text("resolved_at"),
  };
}

// Never fails: a failing statement, an unknown user and a NULL display name all end in the user id
// itself.
std::string display_name_of(storage::Pool& pool, std::string_view user_id) {
  auto row = pool.fetch_optional("SELECT display_name FROM users WHERE id = ?1", {user_id});
  if (row && *row) {
    if (auto name = (*row)->lenient_text("display_name")) return std::move(*name);
  }
  return std::string(user_id);
}

// Writes the message and its thread row in one transaction, so the list's last_message_at and
// last_message_by_role cannot fall behind the messages. The body is stored as given; trimming and
// the length limit are message_text's work.
Result<std::int64_t> post_message(storage::Pool& pool, const NewMessage& message) {
  // The booking is looked up inside the write transaction, so that it cannot go between the
  // check and the message.
  auto db = TRY(pool.begin_immediate());
  TRY(ledger::require_booking(db, message.company_id, message.transaction_id));
  auto inserted = TRY(db.fetch_one(
      "INSERT INTO transaction_questions (company_id, transaction_id, author_user_id, author_display_name, "
      "author_role, body, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id",
      {message.company_id, message.transaction_id, message.author_user_id, message.author_display_name,
       message.author_role, message.body, message.created_at}));
  const std::int64_t id = TRY(inserted.int64("id"));
  // Posting always (re)opens the thread: a conflict on the booking's row turns into the update.
  TRY(
      db.execute("INSERT INTO transaction_question_threads (company_id, transaction_id, status, last_message_at, "
                 "last_message_by_role, resolved_by, resolved_at) VALUES (?1, ?2, 'open', ?3, ?4, NULL, NULL) "
                 "ON CONFLICT (company_id, transaction_id) DO UPDATE SET status = 'open', "
                 "last_message_at = excluded.last_message_at, last_message_by_role = excluded.last_message_by_role, "
                 "resolved_by = NULL, resolved_at = NULL",
                 {message.company_id, message.transaction_id, message.created_at, message.author_role}));
  // Until here neither row is visible to other connections; an earlier return leaves both out.
  TRY(db.commit());
  return id;
}

// For callers that only read. Nothing is written, so the transaction ends without a commit. The
// answer holds for this moment only, which is why the writing functions repeat the check inside
// their own transactions.
Result<void> require_booking(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id) {
  auto db = TRY(pool.begin());
  return ledger::require_booking(db, company_id, transaction_id);
}

// An UPDATE that matches no row is no error, so resolving a booking without a thread succeeds and
// changes nothing. Resolving a thread twice overwrites the user and time of the first. The last
// message's columns stay as they are, so the thread keeps its place in the list's order.
Result<void> resolve_thread(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                            std::string_view user_id, std::string_view resolved_at) {
  auto db = TRY(pool.begin_immediate());
  TRY(ledger::require_booking(db, company_id, transaction_id));
  TRY(
      db.execute("UPDATE transaction_question_threads SET status = 'resolved', resolved_by = ?1, resolved_at = ?2 "
                 "WHERE company_id = ?3 AND transaction_id = ?4",
                 {user_id, resolved_at, company_id, transaction_id}));
  return db.commit();
}

// Clears resolved_by and resolved_at along with the status, so an open thread carries no trace of
// its earlier resolution. As in resolve_thread, a booking without a thread is left without one.
Result<void> reopen_thread(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id) {
  auto db = TRY(pool.begin_immediate());
  TRY(ledger::require_booking(db, company_id, transaction_id));
  TRY(
      db.execute("UPDATE transaction_question_threads SET status = 'open', resolved_by = NULL, resolved_at = NULL "
                 "WHERE company_id = ?1 AND transaction_id = ?2",
                 {company_id, transaction_id}));
  return db.commit();
}

// Trims first, so a body of blanks counts as empty and surrounding blanks do not use up the limit.
Result<std::string> message_text(std::string_view body) {
  const std::string_view text = trim_white_space(body);
  if (text.empty()) return fail(DomainError::validation("error.question.empty_body"));
  // Counts bytes, not characters: in UTF-8 an "é" takes two. A text of exactly kMaxBodyBytes
  // passes.
  if (text.size() > kMaxBodyBytes) return fail(DomainError::validation("error.question.too_long"));
  // `text` is a view into the caller's body, so the result is a copy of its own.
  return std::string(text);
}

}  // namespace mendavor::collaboration::questions
