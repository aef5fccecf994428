// Line and booking numbers for files whose own numbers repeat or are no integers.
#include "xaf/booking_numbers.h"

#include <algorithm>
#include <limits>

namespace mendavor::xaf {
namespace {

bool numbers_serve(const std::vector<ParsedTransactionLine>& lines) {
  std::vector<std::int64_t> numbers;
  numbers.reserve(lines.size());
  for (const ParsedTransactionLine& line : lines) {
    if (line.line_nr <= 0) return false;
    numbers.push_back(line.line_nr);
  }
  std::sort(numbers.begin(), numbers.end());
  return std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}

}  // namespace

void number_lines(std::vector<ParsedTransactionLine>& lines) {
  if (numbers_serve(lines)) return;
  std::int64_t position = 0;
  for (ParsedTransactionLine& line : lines) line.line_nr = ++position;
}

std::int64_t JournalBookingNumbers::next(std::optional<std::int64_t> file_nr) {
  ++count_;
  std::int64_t nr = 0;
  if (file_nr && !given_.contains(*file_nr)) {
    nr = *file_nr;
  } else {
    // At the top of the range only the position is left; a repeat there harms nothing stored.
    nr = highest_ < std::numeric_limits<std::int64_t>::max() ? highest_ + 1 : count_;
  }
  given_.insert(nr);
  highest_ = std::max(highest_, nr);
  return nr;
}

}  // namespace mendavor::xaf
