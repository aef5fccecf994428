// Bulk work on one company in batches: the marks, the batched writer, the batched copy and the
// batched deletion.
#include "storage/company_batches.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.h"
#include "storage/sql_identifiers.h"

namespace mendavor::storage {
namespace {

constexpr std::int64_t kDefaultBatchRows = 1000;
// A batch that has run this long commits at its next row, however few rows it has.
constexpr auto kBatchTime = std::chrono::milliseconds(100);

std::int64_t batch_rows_from_environment() {
  const char* text = std::getenv("MENDAVOR_BULK_BATCH_ROWS");
  if (text == nullptr) return kDefaultBatchRows;
  std::string_view value(text);
  std::int64_t rows = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rows);
  if (error != std::errc() || end != value.data() + value.size() || rows < 1) return kDefaultBatchRows;
  return rows;
}

std::string quoted(std::string_view name) {
  const std::string names[] = {std::string(name)};
  return quote_sql_identifiers(names).front();
}

constexpr std::string_view kCompanyTablesSql =
    "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' "
    "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) p WHERE p.name = 'company_id') ORDER BY m.name";

// The tables each table refers to through its foreign keys.
Result<std::map<std::string, std::set<std::string>>> references_of(Pool& pool, const std::vector<std::string>& tables) {
  std::map<std::string, std::set<std::string>> references;
  for (const std::string& table : tables) {
    auto& refers_to = references[table];
    for (const Row& row : TRY(pool.fetch_all("SELECT \"table\" AS name FROM pragma_foreign_key_list(?1)", {table}))) {
      std::string target = TRY(row.text("name"));
      if (target != table) refers_to.insert(std::move(target));
    }
  }
  return references;
}

// The key a batch of deletes selects rows by: the primary key's columns ("a, b"), else the rowid.
Result<std::string> row_key_of(Pool& pool, std::string_view table) {
  std::vector<std::string> columns;
  for (const Row& row : TRY(pool.fetch_all("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", {table})))
    columns.push_back(TRY(row.text("name")));
  if (columns.empty()) return std::string("rowid");
  return fmt::format("{}", fmt::join(quote_sql_identifiers(columns), ", "));
}

// One batch of a table's rows of the company: the rows deleted (those its cascades take aside).
Result<std::int64_t> delete_batch(BatchedWrites& writes, std::string_view table, std::string_view key,
                                  std::string_view company_id) {
  const std::string name = quoted(table);
  const std::string sql =
      fmt::format("DELETE FROM {0} WHERE ({1}) IN (SELECT {1} FROM {0} WHERE company_id = ?1 LIMIT ?2)", name, key);
  return writes.db().execute(sql, {company_id, batch_rows()});
}

}  // namespace

std::string_view to_string(UnfinishedWork work) {
  switch (work) {
    case UnfinishedWork::scenario_copy: return "scenario_copy";
    case UnfinishedWork::import: return "import";
    case UnfinishedWork::scenario_restore: return "scenario_restore";
    case UnfinishedWork::purge: return "purge";
  }
  return "purge";
}

Result<void> mark_unfinished(DbTransaction& db, std::string_view company_id, UnfinishedWork work) {
  TRY(db.execute("UPDATE companies SET unfinished = ?2 WHERE id = ?1", {company_id, to_string(work)}));
  return {};
}

Result<void> mark_finished(DbTransaction& db, std::string_view company_id) {
  TRY(db.execute("UPDATE companies SET unfinished = NULL WHERE id = ?1", {company_id}));
  return {};
}

std::int64_t batch_rows() {
  static const std::int64_t rows = batch_rows_from_environment();
  return rows;
}

BatchedWrites::BatchedWrites(DbTransaction db, std::string company_id, LineTotals totals)
    : db_(std::move(db)), company_id_(std::move(company_id)), totals_(totals) {}

Result<BatchedWrites> BatchedWrites::begin(Pool& pool, std::string company_id, LineTotals totals) {
  BatchedWrites writes(TRY(pool.begin_immediate()), std::move(company_id), totals);
  TRY(writes.start_batch());
  return writes;
}

Result<void> BatchedWrites::start_batch() {
  rows_ = 0;
  started_ = std::chrono::steady_clock::now();
  if (totals_ == LineTotals::by_triggers) return {};
  return defer_line_totals(*db_, company_id_);
}

Result<void> BatchedWrites::fold() {
  if (totals_ == LineTotals::by_triggers) return {};
  folded_ = TRY(fold_lines_after(*db_, company_id_, folded_));
  counted_bookings_ = TRY(fold_bookings_after(*db_, company_id_, counted_bookings_));
  return resume_line_totals(*db_, company_id_);
}

Result<void> BatchedWrites::wrote(std::int64_t rows) {
  rows_ += rows;
  if (rows_ < batch_rows() && std::chrono::steady_clock::now() - started_ < kBatchTime) return {};
  return end_batch();
}

Result<void> BatchedWrites::end_batch() {
  TRY(fold());
  TRY(db_->commit_and_begin_next());
  ++committed_;
  return start_batch();
}

Result<void> BatchedWrites::commit() {
  TRY(fold());
  TRY(db_->commit());
  ++committed_;
  return {};
}

Result<std::int64_t> copy_rows_in_batches(Connection& source, std::string_view select, const Params& params,
                                          BatchedWrites& into, std::string_view insert) {
  return into.db().with_connection([&](Connection& target) {
    return source.copy_rows_to(target, select, params, insert, [&] { return into.wrote(); });
  });
}

Result<std::vector<std::string>> company_tables_in_delete_order(Pool& pool, std::span<const std::string_view> first) {
  std::vector<std::string> tables;
  for (const Row& row : TRY(pool.fetch_all(kCompanyTablesSql))) tables.push_back(TRY(row.text("name")));
  std::vector<std::string> preferred;
  for (std::string_view table : first) {
    if (std::ranges::find(tables, table) != tables.end()) preferred.emplace_back(table);
  }
  for (const std::string& table : tables) {
    if (std::ranges::find(preferred, table) == preferred.end()) preferred.push_back(table);
  }
  const auto references = TRY(references_of(pool, preferred));
  // Each round takes the first table, in preferred order, that no table still left refers to.
  std::vector<std::string> order;
  std::vector<std::string> left = preferred;
  while (!left.empty()) {
    auto next = std::ranges::find_if(left, [&](const std::string& candidate) {
      return std::ranges::none_of(left, [&](const std::string& other) {
        return other != candidate && references.at(other).contains(candidate);
      });
    });
    // References that go round in a circle: the rest in preferred order (each batch's commit
    // then checks them).
    if (next == left.end()) next = left.begin();
    order.push_back(*next);
    left.erase(next);
  }
  return order;
}

Result<void> delete_company_in_batches(Pool& pool, std::string_view company_id,
                                       const std::vector<std::string>& tables) {
  {
    auto mark = TRY(pool.begin_immediate());
    TRY(mark_unfinished(mark, company_id, UnfinishedWork::purge));
    TRY(mark.commit());
  }
  std::vector<std::pair<std::string_view, std::string>> keys;
  for (const std::string& table : tables) keys.emplace_back(table, TRY(row_key_of(pool, table)));
  auto writes = TRY(BatchedWrites::begin(pool, std::string(company_id), LineTotals::by_triggers));
  for (const auto& [table, key] : keys) {
    while (TRY(delete_batch(writes, table, key, company_id)) > 0) TRY(writes.end_batch());
  }
  TRY(writes.db().execute("DELETE FROM companies WHERE id = ?1", {company_id}));
  return writes.commit();
}

Result<std::vector<std::string>> delete_unfinished_companies(Pool& pool) {
  std::vector<std::string> ids;
  for (const Row& row : TRY(pool.fetch_all("SELECT id FROM companies WHERE unfinished IS NOT NULL ORDER BY id")))
    ids.push_back(TRY(row.text("id")));
  if (ids.empty()) return ids;
  const std::vector<std::string> tables = TRY(company_tables_in_delete_order(pool, {}));
  for (const std::string& id : ids) {
    log::warn("Deleting company {}: the work that was making or removing it did not finish", id);
    TRY(delete_company_in_batches(pool, id, tables));
  }
  return ids;
}

}  // namespace mendavor::storage
