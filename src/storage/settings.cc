// The settings lookup with its fallback to company "default", the list and the save of a row.
#include "storage/settings.h"

#include "storage/row_decoders.h"

namespace mendavor::storage {
namespace {

// Reads and writes setting rows keyed by company and key. Single reads go through lookup_setting,
// which tries the company's row, then that of "default", then the caller's fallback, and turns
// database errors into "no row". The list does the same merge inside one SQL statement, but
// reports errors. The three kinds of save differ in what they do to a row that exists: replace it
// whole, change only its value, or leave it alone.
constexpr std::string_view kDefaultRows =
    "SELECT key, value, description FROM settings WHERE company_id = 'default' ORDER BY key";

// The UNION yields each key once, and the two joins fetch both candidates for it. If the company
// has a=1 and "default" has a=2 and b=3, the list is a=1, b=3. COALESCE passes over NULL only, so
// a company's empty text still wins.
constexpr std::string_view kMergedRows =
    "SELECT s.key AS key, COALESCE(c.value, d.value) AS value, "
    "COALESCE(c.description, d.description) AS description "
    "FROM (SELECT key FROM settings WHERE company_id = ?1 UNION SELECT key FROM settings WHERE company_id = 'default') "
    "s "
    "LEFT JOIN settings c ON c.company_id = ?1 AND c.key = s.key "
    "LEFT JOIN settings d ON d.company_id = 'default' AND d.key = s.key "
    "ORDER BY s.key";

// A key or value that cannot be read as text becomes an empty text, so one odd row does not fail
// the list. The description stays optional.
SettingItem read_setting_row(const Row& row) {
  return {row.lenient_text("key").value_or(""), row.lenient_text("value").value_or(""),
          row.lenient_text("description")};
}

template <class Db>
std::optional<std::string> read_value(Db& db, std::string_view sql, const Params& params) {
  auto row = db.fetch_optional(sql, params);
  if (!row || !*row) return std::nullopt;  // a failed statement counts as no row
  // A row whose value yields no text gives nullopt as well, so lookup_setting goes on as if the
  // row were absent.
  return (*row)->lenient_text("value");
}

// Tests whether a value was found, not whether it has text: a company that saved "" gets "" and
// not the shared value.
template <class Db>
std::string lookup_setting(Db& db, std::string_view company_id, std::string_view key, std::string_view fallback) {
  if (auto own = read_value(db, "SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company_id, key})) {
    return *own;
  }
  // The first statement has already asked for this very row, so a second one could add nothing.
  if (company_id == "default") return std::string(fallback);
  if (auto shared = read_value(db, "SELECT value FROM settings WHERE company_id = 'default' AND key = ?1", {key})) {
    return *shared;
  }
  return std::string(fallback);
}

}  // namespace

std::string get_setting(Pool& pool, std::string_view company_id, std::string_view key, std::string_view fallback) {
  auto lease = pool.acquire();
  if (!lease) return std::string(fallback);  // as a failed statement: no row
  return lookup_setting(*lease, company_id, key, fallback);
}

std::string get_setting(Lease& lease, std::string_view company_id, std::string_view key, std::string_view fallback) {
  return lookup_setting(lease, company_id, key, fallback);
}

std::string get_setting(DbTransaction& db, std::string_view company_id, std::string_view key,
                        std::string_view fallback) {
  return lookup_setting(db, company_id, key, fallback);
}

std::string get_own_setting(Pool& pool, std::string_view company_id, std::string_view key, std::string_view fallback) {
  // With no own row, "5" stored for "default" and "0" as fallback, this gives "0" where
  // get_setting gives "5".
  return read_value(pool, "SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company_id, key})
      .value_or(std::string(fallback));
}

Result<std::vector<SettingItem>> list_company_settings(Pool& pool, std::string_view company_id) {
  auto rows = company_id == "default" ? pool.fetch_all(kDefaultRows) : pool.fetch_all(kMergedRows, {company_id});
  if (!rows) return std::unexpected(std::move(rows).error());
  return decode_rows(*rows, read_setting_row);
}

Result<void> save_setting_row(Pool& pool, std::string_view company_id, std::string_view key, std::string_view value,
                              const std::optional<std::string>& description) {
  // SQLite carries out REPLACE by deleting the old row and inserting a new one, so nothing of the
  // old row survives.
  auto written =
      pool.execute("INSERT OR REPLACE INTO settings (company_id, key, value, description) VALUES (?1, ?2, ?3, ?4)",
                   {company_id, key, value, description});
  if (!written) return std::unexpected(std::move(written).error());
  return {};
}

namespace {
// The description is used only when the row is inserted. Saving "7" with "Auto" over a row holding
// "5" and "Note" leaves "7" and "Note".
template <class Db>
Result<void> upsert_value(Db& db, std::string_view company_id, std::string_view key, std::string_view value,
                          std::string_view new_row_description) {
  TRY(
      db.execute("INSERT INTO settings (company_id, key, value, description) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT(company_id, key) DO UPDATE SET value = excluded.value",
                 {company_id, key, value, new_row_description}));
  return {};
}
}  // namespace

Result<void> save_setting_value(Pool& pool, std::string_view company_id, std::string_view key, std::string_view value,
                                std::string_view new_row_description) {
  return upsert_value(pool, company_id, key, value, new_row_description);
}

Result<void> save_setting_value(DbTransaction& db, std::string_view company_id, std::string_view key,
                                std::string_view value, std::string_view new_row_description) {
  return upsert_value(db, company_id, key, value, new_row_description);
}

Result<void> add_missing_setting(DbTransaction& db, std::string_view company_id, std::string_view key,
                                 std::string_view value, std::string_view description) {
  // A skipped insert is still a success, so the caller cannot tell whether a row was added. A
  // stored empty value counts as present and stays.
  TRY(db.execute("INSERT OR IGNORE INTO settings (company_id, key, value, description) VALUES (?1, ?2, ?3, ?4)",
                 {company_id, key, value, description}));
  return {};
}

}  // namespace mendavor::storage
