// The question threads on bookings: who counts as an accountant, and the statements on
// `transaction_questions` (one row per message) and `transaction_question_threads` (one row per
// booking with a thread). No JSON and no HTTP here.
//
// Every function borrows pooled connections per statement (posting: one transaction) and is
// thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::collaboration::questions {

inline constexpr std::string_view kAccountant = "accountant";
inline constexpr std::string_view kClient = "client";

// The most bytes (UTF-8) a message may hold after trimming.
inline constexpr std::size_t kMaxBodyBytes = 4000;
// The text a message is stored with: `body` trimmed of Unicode white space. Failure: Validation
// "error.question.empty_body" (nothing left), "error.question.too_long" (over kMaxBodyBytes).
Result<std::string> message_text(std::string_view body);

// The most threads the list answers.
inline constexpr int kThreadListLimit = 100;

// ---- roles

// "accountant" for a member of a group named `Admin`, `Boekhouder` or `Api` in any company,
// "client" otherwise; a failing lookup also gives "client".
std::string question_role(storage::Pool& pool, std::string_view user_id);

// ---- reading

// Which threads the list shows, from the query's `status` (absent: open), compared exactly.
enum class ThreadFilter : std::uint8_t { Open, Resolved, All };
ThreadFilter thread_filter_of(const std::optional<std::string>& status);

struct ThreadSummary {
  std::int64_t transaction_id = 0;
  std::string status;
  std::string last_message_at;
  std::optional<std::string> last_message_by_role;
  std::optional<std::string> resolved_at;
  // The booking's; none when the booking is gone.
  std::optional<std::string> tx_date;
  std::optional<std::string> tx_description;
  std::optional<std::string> journal_id;
  std::int64_t msg_count = 0;
};

// The company's threads of the filter, the most recently active first, at most kThreadListLimit.
// Failure: Storage.
Result<std::vector<ThreadSummary>> list_threads(storage::Pool& pool, std::string_view company_id, ThreadFilter filter);

struct Message {
  std::int64_t id = 0;
  std::string author_user_id;
  std::string author_display_name;
  std::string author_role;
  std::string body;
  std::string created_at;
};

struct ThreadState {
  std::string status;
  std::string last_message_at;
  std::optional<std::string> last_message_by_role;
  std::optional<std::string> resolved_at;
};

// Every message of the booking's thread in the order of writing, and the thread row (none when
// the booking has no thread). Whether the booking exists is not looked at. Failure: Storage.
Result<std::vector<Message>> thread_messages(storage::Pool& pool, std::string_view company_id,
                                             std::int64_t transaction_id);
Result<std::optional<ThreadState>> thread_state(storage::Pool& pool, std::string_view company_id,
                                                std::int64_t transaction_id);

// ---- writing

// The author's display name: the user's `display_name`, else (no row, a failing lookup) the id.
std::string display_name_of(storage::Pool& pool, std::string_view user_id);

struct NewMessage {
  std::string company_id;
  std::int64_t transaction_id = 0;
  std::string author_user_id;
  std::string author_display_name;
  std::string author_role;
  std::string body;        // trimmed, 1 to kMaxBodyBytes bytes
  std::string created_at;  // the question timestamp
};

// Adds the message and opens (or reopens) the booking's thread with the message's time and role,
// in one transaction; the new message's id. Failure: NotFound ("Transaction", the number) when
// the company has no such booking; Storage. Nothing stays written on failure.
Result<std::int64_t> post_message(storage::Pool& pool, const NewMessage& message);

// Failure: NotFound ("Transaction", the number) when the company has no such booking; Storage.
Result<void> require_booking(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id);

// Marks the booking's thread resolved by `user_id` at `resolved_at`, or opens it again. A booking
// without a thread row changes nothing and is no failure. Failure: NotFound ("Transaction", the
// number) when the company has no such booking; Storage.
Result<void> resolve_thread(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                            std::string_view user_id, std::string_view resolved_at);
Result<void> reopen_thread(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id);

}  // namespace mendavor::collaboration::questions
