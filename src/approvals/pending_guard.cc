// The guards that keep pending approval requests decidable.
#include "approvals/pending_guard.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mendavor::approvals {
namespace {

// The ids a refusal names; the count tells how many there are in all.
constexpr std::size_t kNamedIds = 10;

// The first column of every row, as text.
Result<std::vector<std::string>> ids_of(storage::DbTransaction& db, std::string_view sql,
                                        const storage::Params& params) {
  auto rows = TRY(db.fetch_all(sql, params));
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  // The value is read by the column name "id", so a query given to this helper must yield a column
  // of that name. A value that cannot be read becomes an empty string but still counts, so the
  // guard refuses instead of overlooking the row.
  for (const storage::Row& row : rows) ids.push_back(row.lenient_text("id").value_or(""));
  return ids;
}

// Joins at most kNamedIds ids with commas, in the order of the query. Of 12 ids the first ten are
// named, while the count beside them still says 12.
std::string named(const std::vector<std::string>& ids) {
  const auto shown = std::min(ids.size(), kNamedIds);
  return fmt::format("{}", fmt::join(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(shown), ","));
}

// Conflict "{key}|id={id}&count={n}&requests={ids}"; the text says what `who` is and `why` it matters.
DomainError pending_conflict(std::string_view key, std::string_view who, std::string_view id,
                             const std::vector<std::string>& requests, std::string_view why) {
  // The first argument is the key with its parameters, the second the readable text. User U7 with
  // two requests gives "error.user.last_approver|id=U7&count=2&requests=apr_1,apr_2".
  return DomainError::conflict(
      fmt::format("{}|id={}&count={}&requests={}", key, id, requests.size(), named(requests)),
      fmt::format("{} {} has {} pending approval request(s) ({}): {}", who, id, requests.size(), named(requests), why));
}

}  // namespace

Result<void> require_group_not_needed(storage::DbTransaction& db, std::string_view company_id,
                                      std::string_view group_id) {
  // Disabled rules count as well, since update_approval_rule can switch one on again without its
  // group being looked up.
  auto rules =
      TRY(ids_of(db, "SELECT id FROM approval_rules WHERE company_id = ?1 AND approver_group_id = ?2 ORDER BY id",
                 {company_id, group_id}));
  if (!rules.empty()) {
    return fail(DomainError::conflict(
        fmt::format("error.group.in_use|id={}&used_by=approval_rules&rules={}", group_id, named(rules)),
        fmt::format("Group {} is the approver group of approval rule(s) {}", group_id, named(rules))));
  }
  // Needed besides the check on the rules: a request keeps the group it was stored with, so after
  // its rule has been pointed at another group it still waits for the old one.
  auto requests = TRY(ids_of(db,
                             "SELECT id FROM approval_requests WHERE company_id = ?1 AND status = 'pending' "
                             "AND required_group_id = ?2 ORDER BY created_at, id",
                             {company_id, group_id}));
  if (!requests.empty())
    return fail(
        pending_conflict("error.group.pending_approvals", "Group", group_id, requests, "nobody else can decide them"));
  return {};
}

// Takes no company, since the join over the user's memberships covers every company. Example: a
// group has members A and B, and B asked for the change. Deleting A is refused because B may not
// decide their own request; with a third member C it passes. The requester comparisons use IS NOT
// because `requested_by` can be NULL, and is NULL from the LEFT JOIN for a request without a
// pending change; with <> the condition would then be NULL and no member would count as a decider.
Result<void> require_other_approvers(storage::DbTransaction& db, std::string_view user_id) {
  // The user's memberships lead to the requests they may decide; a request is left without a
  // decider when no other existing member of its group is there who did not ask for it.
  auto requests = TRY(ids_of(
      db,
      "SELECT ar.id FROM user_groups mine "
      "JOIN approval_requests ar ON ar.company_id = mine.company_id AND ar.status = 'pending' "
      "AND ar.required_group_id = mine.group_id "
      "LEFT JOIN pending_changes pc ON pc.company_id = ar.company_id AND pc.id = ar.pending_change_id "
      "WHERE mine.user_id = ?1 AND NOT EXISTS (SELECT 1 FROM user_groups other JOIN users u ON u.id = other.user_id "
      "WHERE other.company_id = ar.company_id AND other.group_id = ar.required_group_id AND other.user_id <> ?1 "
      "AND other.user_id IS NOT ar.requested_by AND other.user_id IS NOT pc.requested_by) "
      "ORDER BY ar.created_at, ar.id",
      {user_id}));
  if (!requests.empty())
    return fail(pending_conflict("error.user.last_approver", "User", user_id, requests,
                                 "nobody else in their group can decide them"));
  return {};
}

Result<void> require_no_held_requests(storage::DbTransaction& db, std::string_view company_id,
                                      std::string_view rule_id) {
  // Only hard requests refuse. Soft ones are left out because delete_approval_rule cancels them
  // itself once this check has passed.
  auto requests = TRY(ids_of(db,
                             "SELECT id FROM approval_requests WHERE company_id = ?1 AND rule_id = ?2 "
                             "AND status = 'pending' AND mode = 'hard' ORDER BY created_at, id",
                             {company_id, rule_id}));
  if (!requests.empty()) {
    return fail(pending_conflict("error.approval.rule_has_pending", "Approval rule", rule_id, requests,
                                 "each holds its booking or change until an approver decides it"));
  }
  return {};
}

}  // namespace mendavor::approvals
