// The invariant of the two roads to the year reports (report_roads.h): after every step, each
// report that reads the books' period totals and kept counts answers, to the byte, what it
// answers from the lines, for every booked year.
#include "books_property_fixture.h"
#include "report_roads.h"

namespace mendavor::api::testing {

void BooksProperty::check_report_roads(std::vector<Violation>& out) {
  std::vector<std::string> targets;
  for (std::int32_t year : booked_years()) {
    const Date first = parse_date(calendar_.first_day(year)).value_or(Date{});
    for (std::string& target : report_road_targets(kCompany, year, first)) targets.push_back(std::move(target));
  }
  std::vector<std::string> differing = differing_report_roads(state_.pool.pool(), targets, [&](const std::string& t) {
    auto answer = call("GET", t, {root_});
    return fmt::format("{} {}", answer.status, answer.body);
  });
  report_rows(std::move(differing), "the reports from the period totals answer what the lines answer",
              "reports that differ", out);
}

}  // namespace mendavor::api::testing
