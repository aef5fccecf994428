// Which unseen mails a company's poll takes in: the filter mode (`mailbox_filter_mode`) and the
// enabled rows of `mailbox_filters`, and the rule that applies them to one parsed mail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/row.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::mailbox {

enum class RequireAttachment { Any, Yes, No };

struct MailboxFilter {
  std::vector<std::string> sender_patterns;   // empty: no sender criterion
  std::vector<std::string> subject_patterns;  // empty: no subject criterion
  RequireAttachment require_attachment = RequireAttachment::Any;
};

struct MailboxFilters {
  std::vector<MailboxFilter> filters;  // in the order they are tried
  bool whitelist = false;              // `mailbox_filter_mode` is exactly "whitelist"
};

// The company's mode and its enabled filters by sort_order, then id. Never fails: a failing query
// is logged ("load_mailbox_filter: ...") and gives no filters; the mode stays. Thread-safe.
MailboxFilters load_mailbox_filters(storage::Pool& pool, std::string_view company_id);

// Rows of (sender_pattern, subject_pattern, require_attachment) as filters, in row order; NULL or
// unreadable patterns are absent, an unknown attachment criterion is Any.
std::vector<MailboxFilter> filters_from_rows(const std::vector<storage::Row>& rows);

// A filter's attachment criterion as it is stored: "any", "yes" or "no" exactly. Failure:
// Validation "error.invalid_attachment_req".
Result<void> check_require_attachment(std::string_view value);

// The comma-separated pieces of `text`, each trimmed of Unicode white space, empty ones dropped.
std::vector<std::string> split_patterns(const std::optional<std::string>& text);

// True when the mail is taken: the first filter whose criteria all hold accepts it (a piece
// matches anywhere in the full-Unicode lower-cased text); else, in permissive mode, any mail
// with a supported attachment.
bool message_passes_filters(const std::vector<MailboxFilter>& filters, bool whitelist, std::string_view sender,
                            std::string_view subject, std::size_t attachment_count);

}  // namespace mendavor::mailbox
