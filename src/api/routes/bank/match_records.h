// The request records of the match rules, the booking of staged lines and the open items, and
// the JSON forms of their answers (an open item's amounts with two decimals cut toward zero, a
// relation's open total with two decimals).
#pragma once

#include <cstdint>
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

// GET /open-items and /open-items/summary: every field optional text.
struct OpenItemsQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> relation_id;
  std::optional<std::string> kind;
  std::optional<std::string> amount;
  std::optional<std::string> min_open;
};

// The open-items side a query asks: "debtor" (absent) or "creditor"; another kind is refused
// (Validation error.query_value).
Result<std::string> open_items_kind(const OpenItemsQuery& query);

// The filter of an open-items query: the kind's side, the relation, and an amount and minimum
// (0.01 when absent) that must read as decimals (else Validation error.query_value).
Result<bank::OpenItemsFilter> open_items_filter(const OpenItemsQuery& query);

// {"kind":...,"count":n,"items":[...]}, amounts with two decimals cut toward zero.
std::string open_items_json(std::string_view kind, const std::vector<bank::OpenItemRow>& rows);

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
