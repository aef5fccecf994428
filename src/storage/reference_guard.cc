// The refusal of a delete while other rows still name what would go.
#include "storage/reference_guard.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <iterator>
#include <string>
#include <vector>

#include "storage/pool.h"

namespace mendavor::storage {
namespace {

// The names of the rows one statement finds, the first kNamedReferrers of them and "..." for more.
Result<std::vector<std::string>> referring_names(DbTransaction& db, const Referrer& referrer, const Params& params) {
  auto rows = TRY(db.fetch_all(fmt::format("{} LIMIT {}", referrer.sql, kNamedReferrers + 1), params));
  std::vector<std::string> names;
  for (const Row& row : rows) {
    if (std::ssize(names) == kNamedReferrers) {
      names.emplace_back("...");
      break;
    }
    names.push_back(row.lenient_text("name").value_or(""));
  }
  return names;
}

}  // namespace

Result<void> refuse_while_referred(DbTransaction& db, const DeleteSubject& subject, std::span<const Referrer> referrers,
                                   const Params& params) {
  std::vector<std::string> kinds;
  std::vector<std::string> uses;
  for (const Referrer& referrer : referrers) {
    auto names = TRY(referring_names(db, referrer, params));
    if (names.empty()) continue;
    kinds.emplace_back(referrer.used_by);
    uses.push_back(fmt::format("{}: {}", referrer.label, fmt::join(names, ", ")));
  }
  if (kinds.empty()) return {};
  return fail(DomainError::conflict(
      fmt::format("error.{}.in_use|id={}&used_by={}", subject.area, subject.id, fmt::join(kinds, ",")),
      fmt::format("{} '{}' is still used by {}. Change or remove them first.", subject.noun, subject.id,
                  fmt::join(uses, "; "))));
}

}  // namespace mendavor::storage
