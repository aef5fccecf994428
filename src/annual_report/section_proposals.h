// The built-in tables that propose an annual-report section for a ledger account: RGS code
// prefixes (the Dutch reference chart of accounts), keywords of the account description, and the
// place the system's chart of accounts gives an account by its number and category. Each gives
// section labels; the caller looks them up among the company's own sections, without regard to
// case.
//
// Pure functions over constant tables; thread-safe.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records.h"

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

// The side of the balance sheet or the group of the profit and loss that an account belongs in,
// and the sections that hold it there, as the system's Dutch chart of accounts numbers and
// classifies its accounts.
struct ChartPlace {
  enum class Basis { NumberRange, Category };
  std::string_view root;                     // a root key
  std::span<const std::string_view> labels;  // the sections that hold it, first choice first
  Basis basis = Basis::NumberRange;
  std::string_view matched;  // the number prefix or the category that decided
};

// True when a section under `root` may hold an account of `type`: a balance account only on one of
// the balance sheet's two sides, a profit-and-loss account only under a profit-and-loss root; an
// account of unknown type anywhere.
bool root_fits_type(std::string_view root, std::optional<AccountType> type);

// The place of an account in the chart: the longest number range of its type that leads its id
// (the chart's classes: 0 fixed assets, 06 equity, 07 provisions, 08-09 long-term debt, 10-12
// cash, 13 receivables (135 work in progress), 14 and 3 stock, 150-151 and 156-159 VAT payable,
// 152-155 VAT receivable, 16 payables, 17-19 other debts, 20-24 equity, 25-29 long-term debt, 99
// result accounts; 40-42 purchases, 43 housing, 44 transport, 45 office (455-459 general), 46
// personnel, 47 general (471 advice, 474-475 selling), 48 depreciation, 49 interest, 50-52 and 7
// cost of sales, 5 and 6 other costs, 8 revenue (84 interest received, 85 other revenue), 90-93
// financial income, 94-98 financial charges, 99 other costs). A profit-and-loss category of the chart's own ("Kosten —
// Voertuig", "Inkoop", ...) chooses the sections within the number range's root, or gives the place where the id has no
// range. Nothing when neither applies. `category` is taken as given (trim it first).
std::optional<ChartPlace> chart_place(std::string_view account_id, std::optional<AccountType> type,
                                      std::string_view category);

// A company's sections found by label without regard to case: both sides lower-cased by the
// Unicode rules, not trimmed. Holds positions in the caller's list of sections, every section of
// a label in the order added. Built once per request, then only read.
class SectionLabelIndex {
 public:
  // Adds the section at `position` under `label`.
  void add(std::string_view label, std::size_t position);
  // The positions of the sections whose label equals `label` after lower-casing, in the order
  // added; empty when none.
  std::span<const std::size_t> find_all(std::string_view label) const;
  // The first of them; nothing when none.
  std::optional<std::size_t> find(std::string_view label) const;
  bool empty() const { return positions_.empty(); }

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> positions_;
};

}  // namespace mendavor::annual_report
