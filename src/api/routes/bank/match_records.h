// The request records of the match rules, the booking of staged lines and the open items, and
// the JSON forms of their answers (an open item's amounts with two decimals cut toward zero, a
// relation's open total with two decimals).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/book_staged.h"
#include "bank/match_rules.h"
#include "bank/open_items.h"
#include "core/result.h"
#include "json/codec_fwd.h"

namespace mendavor::api::bank_routes {

// GET /open-items and /open-items/summary: the filters as optional text, and the page.
struct OpenItemsQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> relation_id;
  std::optional<std::string> kind;
  std::optional<std::string> amount;
  std::optional<std::string> min_open;
  std::optional<std::uint32_t> page;     // from 1; checked by checked_page_number
  std::optional<std::int64_t> per_page;  // checked by checked_page_size, so that -1 is refused like 0
};

// The rows of one page of a list: `page` counted from 1, `per_page` rows each.
struct ListPage {
  std::uint32_t page = 1;
  std::uint32_t per_page = 0;
};

// Rows a page of the open items when the query names no per_page.
inline constexpr std::uint32_t kOpenItemsPerPage = 100;

// The rows of `page` out of `rows`.
template <class Row>
std::vector<Row> rows_of_page(std::vector<Row> rows, const ListPage& page) {
  const std::size_t first = static_cast<std::size_t>(page.page - 1) * page.per_page;
  if (first >= rows.size()) return {};
  const std::size_t last = std::min(rows.size(), first + page.per_page);
  return std::vector<Row>(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(first)),
                          std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(last)));
}

// The open-items side a query asks: "debtor" (absent) or "creditor"; another kind is refused
// (Validation error.query_value).
Result<std::string> open_items_kind(const OpenItemsQuery& query);

// The filter of an open-items query: the kind's side, the relation, and an amount and minimum
// (0.01 when absent) that must read as decimals (else Validation error.query_value).
Result<bank::OpenItemsFilter> open_items_filter(const OpenItemsQuery& query);

// {"kind":...,"count":n,"items":[...],"page":p,"per_page":k}: n the items of every page, `rows`
// those of page p; amounts with two decimals cut toward zero.
std::string open_items_json(std::string_view kind, std::size_t count, const std::vector<bank::OpenItemRow>& rows,
                            const ListPage& page);

}  // namespace mendavor::api::bank_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::bank_routes::OpenItemsQuery);
MENDAVOR_JSON_RECORD(bank::RulePayload);
MENDAVOR_JSON_RECORD(bank::MatchRule);
MENDAVOR_JSON_RECORD(bank::BookEntrySplit);
MENDAVOR_JSON_RECORD(bank::BookEntry);
MENDAVOR_JSON_RECORD(bank::BookRequest);
MENDAVOR_JSON_RECORD(bank::OpenItemRow);
MENDAVOR_JSON_RECORD(bank::OpenItemsSummaryRow);

}  // namespace mendavor::json
