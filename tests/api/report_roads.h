// The two roads to the year reports set side by side: each report as it answers from the books'
// period totals and kept counts, and as it answers from the lines and the bookings themselves,
// which every reader takes while the rows that say the totals and counts are complete are absent
// (before the first start's pass). Putting the rows back adds the books up anew, which gives the
// totals they held wherever the triggers and bulk writers kept them right.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "storage/pool.h"

namespace mendavor::api::testing {

// The reports of `company`'s fiscal year `year`, which starts on `first_day`: the statements of
// the whole year and of days cut within a period, across periods and from the year's start, the
// dashboard figures, the annual accounts, the comparison with the year before, and the office
// dashboard.
inline std::vector<std::string> report_road_targets(std::string_view company, std::int32_t year,
                                                    const Date& first_day) {
  std::vector<std::string> targets = {"/api/v1/companies/dashboard"};
  const std::string of = fmt::format("company_id={}&fiscal_year={}", company, year);
  const auto cut = [&](int days) { return format_date(add_days(first_day, days)); };
  for (std::string_view route : {"trial-balance", "balance-sheet"}) {
    targets.push_back(fmt::format("/api/v1/reports/{}?{}", route, of));
    for (int days : {27, 58, 150})
      targets.push_back(fmt::format("/api/v1/reports/{}?{}&date={}", route, of, cut(days)));
  }
  targets.push_back(fmt::format("/api/v1/reports/profit-loss?{}", of));
  targets.push_back(fmt::format("/api/v1/reports/profit-loss?{}&from={}&to={}", of, cut(0), cut(40)));
  targets.push_back(fmt::format("/api/v1/reports/profit-loss?{}&from={}&to={}", of, cut(31), cut(59)));
  targets.push_back(fmt::format("/api/v1/reports/stats?{}", of));
  targets.push_back(fmt::format("/api/v1/reports/annual-accounts?{}", of));
  targets.push_back(fmt::format("/api/v1/reports/comparison?company_id={}&year1={}&year2={}", company, year - 1, year));
  return targets;
}

// The status and body `get` answers for a target.
using AnswerOf = std::function<std::string(const std::string& target)>;

// The targets whose answers differ between the two roads, each with both answers; or the failure
// of taking away or putting back the completion rows.
inline std::vector<std::string> differing_report_roads(storage::Pool& pool, const std::vector<std::string>& targets,
                                                       const AnswerOf& get) {
  static const std::regex kGeneratedAt(R"re("generated_at":"[^"]*")re");
  auto answers = [&] {
    std::vector<std::string> bodies;
    for (const std::string& target : targets) bodies.push_back(std::regex_replace(get(target), kGeneratedAt, ""));
    return bodies;
  };
  const std::vector<std::string> from_totals = answers();
  std::vector<std::string> differing;
  auto set_complete = [&](bool complete) {
    auto done = pool.execute_batch(
        complete ? "INSERT INTO period_account_totals_complete (id, added_up_at) VALUES (1, 'now');"
                   "INSERT INTO booking_review_counts_complete (id, counted_at) VALUES (1, 'now');"
                 : "DELETE FROM period_account_totals_complete; DELETE FROM booking_review_counts_complete;");
    if (!done) differing.push_back("the completion rows: " + done.error().message());
  };
  set_complete(false);
  const std::vector<std::string> from_lines = answers();
  set_complete(true);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (from_totals[i] != from_lines[i]) {
      // Where the two first part, and a little of each from there.
      const auto [at, unused] = std::ranges::mismatch(from_totals[i], from_lines[i]);
      const std::size_t from = static_cast<std::size_t>(at - from_totals[i].begin());
      const std::size_t start = from > 80 ? from - 80 : 0;
      differing.push_back(fmt::format("{} (from byte {}):\n    totals ...{}\n    lines  ...{}", targets[i], from,
                                      from_totals[i].substr(start, 240), from_lines[i].substr(start, 240)));
    }
  }
  return differing;
}

}  // namespace mendavor::api::testing
