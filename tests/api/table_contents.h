// Every row of every table of a database, to compare before and after a call that should change
// nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "storage/pool.h"

namespace mendavor::api::testing {

using TableContents = std::map<std::string, std::vector<std::vector<storage::SqlValue>>>;

// Each table by name with its rows in the order SQLite reads them; a failing read fails the test.
inline TableContents table_contents(storage::Pool& pool) {
  TableContents tables;
  auto names = pool.fetch_all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  EXPECT_TRUE(names);
  for (const storage::Row& name : names.value_or(std::vector<storage::Row>{})) {
    const std::string table = *name.lenient_text("name");
    auto rows = pool.fetch_all(fmt::format("SELECT * FROM \"{}\"", table));
    EXPECT_TRUE(rows) << table;
    auto& copy = tables[table];
    for (const storage::Row& row : rows.value_or(std::vector<storage::Row>{})) {
      std::vector<storage::SqlValue> values;
      for (std::size_t i = 0; i < row.size(); ++i) values.push_back(row.at(i));
      copy.push_back(std::move(values));
    }
  }
  return tables;
}

}  // namespace mendavor::api::testing
