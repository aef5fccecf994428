// The built-in tables that propose an annual-report section for a ledger account: RGS code
// prefixes (the Dutch reference chart of accounts), keywords of the account description, and the
// first digit of the account number. Each gives a section label; the caller looks the label up
// among the company's own sections, without regard to case.
//
// Pure functions over constant tables; thread-safe.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mendavor::annual_report {

struct RgsPrefix {
  std::string_view prefix;  // compared case-sensitively
  std::string_view section_label;
};

// The 23 RGS prefixes, in table order. Their labels are those of the default layout's sections.
extern const std::array<RgsPrefix, 23> RGS_PREFIXES;

// The longest prefix of RGS_PREFIXES that `code` begins with (bytes, case-sensitive; on equal
// length the earlier row); null when none does. The code is taken as given: no trimming.
const RgsPrefix* find_rgs_prefix(std::string_view code);

struct KeywordGroup {
  std::string_view section_label;
  std::span<const std::string_view> keywords;  // lower case, in matching order
};

// The nine description keyword groups, in matching order.
extern const std::array<KeywordGroup, 9> DESCRIPTION_KEYWORDS;

struct KeywordMatch {
  std::string_view section_label;
  std::string_view keyword;  // the first keyword of the group that the description contains
};

// The first group with a keyword that occurs anywhere in `lowered_description` (the description
// already lower-cased by the Unicode rules; a plain substring test, no word boundaries), and its
// first such keyword. Nothing when no group matches.
std::optional<KeywordMatch> match_description_keyword(std::string_view lowered_description);

// The label of the account-number class table for the first character of `account_id` when it is
// a digit 0 to 9; nothing for any other first character and for an empty id.
std::optional<std::string_view> account_class_label(std::string_view account_id);

// A company's sections found by label without regard to case: both sides lower-cased by the
// Unicode rules, not trimmed. Holds positions in the caller's list of sections. Built once per
// request, then only read.
class SectionLabelIndex {
 public:
  // Which of several labels equal after lower-casing keeps the key.
  enum class OnEqualLabels { KeepFirst, KeepLast };

  explicit SectionLabelIndex(OnEqualLabels rule) : rule_(rule) {}

  // Adds the section at `position` under `label`.
  void add(std::string_view label, std::size_t position);
  // The position of the section whose label equals `label` after lower-casing; nothing when none.
  std::optional<std::size_t> find(std::string_view label) const;
  bool empty() const { return positions_.empty(); }

 private:
  OnEqualLabels rule_;
  std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace mendavor::annual_report
