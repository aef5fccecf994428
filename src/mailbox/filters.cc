// The filter mode, the filter rows and the acceptance rule of the mailbox poll.
#include "mailbox/filters.h"

#include "core/log.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::mailbox {
namespace {

bool any_piece_matches(const std::vector<std::string>& pieces, std::string_view text) {
  std::string lowered = lower_case_unicode(text);
  for (const std::string& piece : pieces) {
    std::string needle = lower_case_unicode(trim_white_space(piece));
    if (!needle.empty() && lowered.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> split_patterns(const std::optional<std::string>& text) {
  std::vector<std::string> pieces;
  if (!text) return pieces;
  std::string_view rest = *text;
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string_view piece = trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return pieces;
}

std::vector<MailboxFilter> filters_from_rows(const std::vector<storage::Row>& rows) {
  std::vector<MailboxFilter> filters;
  filters.reserve(rows.size());
  for (const storage::Row& row : rows) {
    std::string attachment = row.lenient_text("require_attachment").value_or("any");
    filters.push_back({split_patterns(row.lenient_text("sender_pattern")),
                       split_patterns(row.lenient_text("subject_pattern")),
                       attachment == "yes"  ? RequireAttachment::Yes
                       : attachment == "no" ? RequireAttachment::No
                                            : RequireAttachment::Any});
  }
  return filters;
}

MailboxFilters load_mailbox_filters(storage::Pool& pool, std::string_view company_id) {
  MailboxFilters loaded;
  loaded.whitelist = storage::get_setting(pool, company_id, "mailbox_filter_mode", "permissive") == "whitelist";
  auto rows = pool.fetch_all(
      "SELECT sender_pattern, subject_pattern, require_attachment FROM mailbox_filters "
      "WHERE company_id = ?1 AND enabled = 1 ORDER BY sort_order, id",
      {company_id});
  if (!rows) {
    log::warn("load_mailbox_filter: {}", rows.error().message());
    return loaded;
  }
  loaded.filters = filters_from_rows(*rows);
  return loaded;
}

bool message_passes_filters(const std::vector<MailboxFilter>& filters, bool whitelist, std::string_view sender,
                            std::string_view subject, std::size_t attachment_count) {
  for (const MailboxFilter& filter : filters) {
    if (!filter.sender_patterns.empty() && !any_piece_matches(filter.sender_patterns, sender)) continue;
    if (!filter.subject_patterns.empty() && !any_piece_matches(filter.subject_patterns, subject)) continue;
    bool holds = filter.require_attachment == RequireAttachment::Any ||
                 (filter.require_attachment == RequireAttachment::Yes) == (attachment_count > 0);
    if (holds) return true;
  }
  return !whitelist && attachment_count > 0;
}

Result<void> check_require_attachment(std::string_view value) {
  if (value == "any" || value == "yes" || value == "no") return {};
  return fail(DomainError::validation("error.invalid_attachment_req"));
}

}  // namespace mendavor::mailbox
