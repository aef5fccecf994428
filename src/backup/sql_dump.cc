// The SQL dump: one read transaction, the schema from sqlite_master, each table's rows stepped
// straight off the statement into the text.
#include "backup/sql_dump.h"

#include <cmath>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/validation.h"
#include "json/writer.h"
#include "storage/pool.h"
#include "storage/sql_identifiers.h"

namespace mendavor::backup {
namespace {

constexpr std::string_view kSchemaQuery =
    "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND sql IS NOT NULL "
    "ORDER BY CASE type WHEN 'table' THEN 1 WHEN 'index' THEN 2 WHEN 'trigger' THEN 3 ELSE 4 END, name";

struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
};

std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

Result<std::vector<SchemaObject>> read_schema(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kSchemaQuery.data(), static_cast<int>(kSchemaQuery.size()), &raw, nullptr) != SQLITE_OK) {
    return fail(DomainError::storage(fmt::format("schema dump: {}", sqlite3_errmsg(db))));
  }
  Statement statement(raw);
  std::vector<SchemaObject> objects;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    objects.push_back({column_text(raw, 0), column_text(raw, 1), column_text(raw, 2)});
  }
  if (rc != SQLITE_DONE) return fail(DomainError::storage(fmt::format("schema dump: {}", sqlite3_errmsg(db))));
  return objects;
}

std::string quoted_name(const std::string& name) {
  return storage::quote_sql_identifiers({&name, 1}).front();
}

void append_text_literal(std::string& out, std::string_view text) {
  out += '\'';
  std::size_t start = 0;
  for (std::size_t at = text.find('\''); at != std::string_view::npos; at = text.find('\'', start)) {
    out.append(text.substr(start, at + 1 - start));
    out += '\'';
    start = at + 1;
  }
  out.append(text.substr(start));
  out += '\'';
}

void append_blob_literal(std::string& out, const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "X'";
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  out += '\'';
}

void append_value(std::string& out, sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: {
      fmt::format_int digits(sqlite3_column_int64(statement, column));
      out.append(digits.data(), digits.size());
      return;
    }
    case SQLITE_FLOAT: out += sql_real_literal(sqlite3_column_double(statement, column)); return;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      std::string_view view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      if (!text || !is_valid_utf8(view)) {
        out += "NULL";
      } else {
        append_text_literal(out, view);
      }
      return;
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      append_blob_literal(out, bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      return;
    }
    default: out += "NULL"; return;
  }
}

// Appends the data section of one table: nothing for an empty table, the "-- (skip)" line when
// the table cannot be read. The rows go straight into `out` and the header, which needs their
// number, is put in front of them afterwards: no second copy of a large table is held.
void append_table_rows(std::string& out, sqlite3* db, const std::string& table) {
  const std::string quoted_table = quoted_name(table);
  const std::string sql = "SELECT * FROM " + quoted_table;
  auto skip = [&] { out += fmt::format("\n-- (skip) {}: {}\n", table, sqlite3_errmsg(db)); };
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) return skip();
  Statement statement(raw);

  const int columns = sqlite3_column_count(raw);
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(raw, i));
  std::string prefix = "INSERT INTO " + quoted_table + " (";
  const std::vector<std::string> quoted = storage::quote_sql_identifiers(names);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (i > 0) prefix += ", ";
    prefix += quoted[i];
  }
  prefix += ") VALUES (";

  const std::size_t start = out.size();
  std::size_t count = 0;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    out += prefix;
    for (int i = 0; i < columns; ++i) {
      if (i > 0) out += ", ";
      append_value(out, raw, i);
    }
    out += ");\n";
    ++count;
  }
  if (rc != SQLITE_DONE) {
    out.resize(start);
    return skip();
  }
  if (count == 0) return;
  out.insert(start, fmt::format("-- Data: {} ({} rijen)\n", table, count));
  out += '\n';
}

}  // namespace

std::string sql_real_literal(double value) {
  if (!std::isfinite(value)) return "NULL";
  std::string text = json::format_double(value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

Result<std::string> sql_dump(storage::Pool& pool, std::string_view generated_at) {
  auto tx = pool.begin();
  if (!tx) return fail(DomainError::storage(fmt::format("schema dump: {}", tx.error().text())));
  return tx->with_connection([&](storage::Connection& connection) -> Result<std::string> {
    sqlite3* db = connection.handle();
    const std::vector<SchemaObject> schema = TRY(read_schema(db));

    std::string out;
    out += "-- Mendavor database SQL dump\n";
    out += fmt::format("-- Gegenereerd: {}\n", generated_at);
    out += "-- Compatible: SQLite 3 (round-trip). Andere engines (Postgres/MySQL) na lichte schema-aanpassingen.\n\n";
    out += "BEGIN TRANSACTION;\n\n";
    for (const SchemaObject& object : schema) {
      if (object.type == "table") out += object.sql + ";\n";
    }
    out += '\n';
    for (const SchemaObject& object : schema) {
      if (object.type == "table") append_table_rows(out, db, object.name);
    }
    for (const SchemaObject& object : schema) {
      if (object.type != "table") out += object.sql + ";\n";
    }
    out += "COMMIT;\n";
    return out;
  });
}

}  // namespace mendavor::backup
