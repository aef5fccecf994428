// The rows the action item tests write and the items as short texts, shared by the store's tests
// here and the route's tests in tests/api/.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "collaboration/action_items.h"
#include "storage/pool.h"

namespace mendavor::collaboration::testing {

// Two bank journals and a memorial of 'default', a bank journal of 'acme'.
inline constexpr std::string_view kActionItemJournals =
    "INSERT INTO journals (company_id, id, description, journal_type) VALUES "
    "('default', 'BNK', 'Bank', 'Bank'), ('default', 'BNK2', 'Spaarrekening', 'Bank'), "
    "('default', 'MEMO', 'Memoriaal', 'Memorial'), ('acme', 'BNK', 'Bank', 'Bank');";

// A booking without lines.
inline void add_bare_booking(storage::Pool& pool, int id, std::string_view company, std::string_view journal,
                             std::string_view date, int year, int period, std::string_view review) {
  ASSERT_TRUE(pool.execute(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "review_status) VALUES (?1, ?2, ?3, 'b', ?4, ?5, ?6, ?7)",
      {company, id, journal, period, year, date, review}));
}

// The items of `company` on `today` (the database's date the same day), as "type severity
// count params" texts.
inline std::vector<std::string> shown_items(storage::Pool& pool, const Date& today, std::string_view company) {
  std::vector<std::string> out;
  for (const auto& item : action_items::collect_action_items(pool, company, today, today)) {
    std::string params;
    for (const auto& [name, value] : item.title_params) {
      params += fmt::format(" {}={}", name,
                            std::holds_alternative<std::int64_t>(value) ? std::to_string(std::get<std::int64_t>(value))
                                                                        : std::get<std::string>(value));
    }
    out.push_back(
        fmt::format("{} {} {}{}", item.type, item.severity, item.count ? std::to_string(*item.count) : "-", params));
  }
  return out;
}

}  // namespace mendavor::collaboration::testing
