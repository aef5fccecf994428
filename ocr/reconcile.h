// Choosing, line by line, between the readings of one page by the page's own arithmetic: the
// amounts of a bill check each other (the total is paid, a VAT row adds up, items add up to what
// stands under them), so a line misread in one reading and read right in another can be told
// apart where the engine's confidence cannot. No OpenCV, no engine: lines in, lines out.
#pragma once

#include "engine.h"

#include <string_view>
#include <vector>

namespace pirvo {

// Whether a line holds a calendar date: three runs of digits with one separator ("13/05/2025",
// "2025-05-13") or a day, a month's name and a year ("3 juni 2025"), a day that month has.
bool holds_calendar_date(std::string_view text);

// Whether two readings of a page found the same line: their boxes share at least half the height
// of the lower one and some width.
bool same_line(const LineBox& a, const LineBox& b);

// `lines` (the page as its readings give it whole, in its order) with every line that each of
// `others` found too (the same box, one line for one) taken in the version that makes the most of
// the page's relations hold: an amount equal to another line's, amounts of one line that add up
// or that are a stated rate's share of each other, lines in a row whose amounts add up to a line
// under them, a valid calendar date. A line changes only when another version makes more
// relations hold (of equals the more confident), round after round until nothing changes; where
// no relation decides, the line stays as `lines` has it. Lines the others lack, and lines of the
// others not in `lines`, are left as they are, so no line is lost or doubled. Thread-safe; the
// work is bounded by the lines times their versions.
std::vector<ScoredLine> reconcile_readings(std::vector<ScoredLine> lines,
                                           const std::vector<const std::vector<ScoredLine>*>& others);

}  // namespace pirvo
