// The parent check of the section tree.
#include "annual_report/sections.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace mendavor::annual_report {

Result<void> validate_section_parent(std::string_view parent) {
  if (std::ranges::find(ROOT_KEYS, parent) != ROOT_KEYS.end()) return {};
  return fail(DomainError::validation(
      fmt::format("Invalid parent '{}' (must be one of: {})", parent, fmt::join(ROOT_KEYS, ", "))));
}

}  // namespace mendavor::annual_report
