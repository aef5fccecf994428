// The numbers the readers give bookings and their lines when a file's own numbers cannot serve:
// audit files type them as text, and real files repeat them or write letters in them.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

// Keeps the lines' numbers when every one is a positive integer and none repeats within the
// booking; otherwise numbers the lines by their position (1, 2, ...). A reader sets a line's
// number to 0 when the file's text is not an integer.
void number_lines(std::vector<ParsedTransactionLine>& lines);

// The numbers of one journal's bookings, given in file order: the file's number when it is an
// integer not given before in the journal; otherwise one above the highest given so far, so that
// no two bookings of a journal share a number. Decided booking by booking, so that a reader can
// hand bookings on before the journal ends.
class JournalBookingNumbers {
 public:
  std::int64_t next(std::optional<std::int64_t> file_nr);

 private:
  std::unordered_set<std::int64_t> given_;
  std::int64_t highest_ = 0;
  std::int64_t count_ = 0;
};

}  // namespace mendavor::xaf
