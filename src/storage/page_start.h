// Where a deep page begins in a list whose order a kept count cuts into groups that follow one
// another (the days of the audit trail, the dates of the portal's list, the periods of an
// account's entries, the blocks of booking numbers), so that a page passes over whole groups by
// their counts instead of over every row before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/row.h"

namespace mendavor::storage {

struct GroupStart {
  std::size_t group = 0;    // the index of the group the page begins in
  std::int64_t offset = 0;  // the rows of that group before the page
};

// `counts` are the groups' rows in the list's order. The page begins in the last group whose
// rows before it do not pass `offset`, so a page past the end begins in the last group, past all
// of its rows (and reads nothing, as the plain offset would). Nothing when there are no groups.
constexpr std::optional<GroupStart> page_start_in_groups(std::span<const std::int64_t> counts, std::int64_t offset) {
  std::optional<GroupStart> start;
  std::int64_t before = 0;
  for (std::size_t group = 0; group < counts.size() && before <= offset; ++group) {
    start = GroupStart{group, offset - before};
    before += counts[group];
  }
  return start;
}

// The groups' counts as the kept table answers them, one row a group, in `column`.
inline Result<std::vector<std::int64_t>> group_counts(std::span<const Row> groups, std::string_view column) {
  std::vector<std::int64_t> counts;
  counts.reserve(groups.size());
  for (const Row& group : groups) counts.push_back(TRY(group.int64(column)));
  return counts;
}

}  // namespace mendavor::storage
