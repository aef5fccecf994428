// The route table of the tests (route_table.h).
#include "route_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace mendavor::api::testing {
namespace {

// Turns the text table into RouteRow values, one line at a time. read_row takes the method, path
// and kind word, and the kind decides how the rest of the line is read. A false from any reader
// makes read_route_table report that line as a test failure and go on with the next.
constexpr std::string_view kTableFile = "/tests/api/route_table.txt";

std::string next_word(std::istringstream& in) {
  std::string word;
  in >> word;
  return word;
}

std::string rest_of(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

// "id:query:id" and its kin: the kind, where the field is and the field.
bool read_target(RouteRow& row, std::string_view word) {
  const auto first = word.find(':');
  // Without a first colon, first + 1 wraps round to 0, so this search is still valid and finds
  // nothing either.
  const auto second = word.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  const std::string_view kind = word.substr(0, first);
  if (kind == "id")
    row.kind = RouteRow::Kind::Id;
  else if (kind == "bulk")
    row.kind = RouteRow::Kind::Bulk;
  else if (kind == "clears")
    row.kind = RouteRow::Kind::Clears;
  else
    return false;
  // For "id:query:id" the colons are at 2 and 8, so this takes 5 characters from 3: "query".
  row.where = std::string(word.substr(first + 1, second - first - 1));
  row.field = std::string(word.substr(second + 1));
  return (row.where == "query" || row.where == "path" || row.where == "body") && !row.field.empty();
}

// The optional "?query" and the optional body after the kind.
void read_request(RouteRow& row, std::string rest) {
  // The query ends at the first space, so it cannot hold one itself. Without a leading '?' the
  // whole rest is the body.
  if (rest.starts_with('?')) {
    const auto end = rest.find(' ');
    row.query = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  row.body = rest;
}

bool read_row(RouteRow& row, std::istringstream& in) {
  row.method = next_word(in);
  row.path = next_word(in);
  const std::string kind = next_word(in);
  if (kind == "none") {
    row.kind = RouteRow::Kind::None;
    row.reason = rest_of(in);
    return !row.reason.empty();
  }
  if (kind.starts_with("list:")) {
    row.kind = RouteRow::Kind::List;
    row.field = kind.substr(5);
    read_request(row, rest_of(in));
    return row.method == "GET" && row.body.empty();
  }
  if (!read_target(row, kind)) return false;
  read_request(row, rest_of(in));
  return true;
}

}  // namespace

std::vector<RouteRow> read_route_table() {
  std::ifstream file(std::string(MENDAVOR_SOURCE_DIR) + std::string(kTableFile));
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(file) << "cannot read " << kTableFile;
  std::vector<RouteRow> rows;
  std::string text;
  for (int line = 1; std::getline(file, text); ++line) {
    if (text.empty() || text.starts_with('#')) continue;
    std::istringstream in(text);
    RouteRow row{.line = line};
    if (read_row(row, in))
      rows.push_back(std::move(row));
    else
      ADD_FAILURE() << "route_table.txt:" << line << " is not a row: " << text;
  }
  return rows;
}

std::string replaced_all(std::string_view text, std::string_view token, std::string_view by) {
  std::string out(text);
  // The search resumes behind the inserted text, so a `by` that contains the token is not replaced
  // again.
  for (auto at = out.find(token); at != std::string::npos; at = out.find(token, at + by.size())) {
    out.replace(at, token.size(), by);
  }
  return out;
}

}  // namespace mendavor::api::testing
