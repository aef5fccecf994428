// Restores in the backup room: the validation of an image, the hand-over file, the private
// temporary folder, the preview's counts and totals, and the copy of one company into a scenario.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "backup/backup_crypto.h"
#include "backup/backup_preview.h"
#include "backup/restore_image.h"
#include "backup/scenario_restore.h"
#include "core/clock.h"
#include "ledger/books.h"
#include "storage/store_fixture.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

const secrets::MasterKey kMasterKey{};

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class RestoreTest : public storage::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The private folders of the code under test go here, so that leftovers can be seen.
    ASSERT_TRUE(fs::create_directory(dir_ / "tmp"));
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    add_accounts("acme");
    for (const char* amount : {"100.00", "25.50"}) ASSERT_TRUE(storage().insert_transaction(booking("acme", amount)));
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    clock::set_for_testing(std::nullopt);
  }

  // A consistent copy of the live books as they stand now.
  Bytes image() {
    fs::path target = dir_ / ("image-" + std::to_string(++images_) + ".db");
    EXPECT_TRUE(pool().execute("VACUUM INTO ?1", {target.string()}));
    return read_bytes(target);
  }
  Result<Bytes> validate(Bytes bytes, std::optional<std::string> password = std::nullopt) {
    return validate_backup_image(std::move(bytes), password, pool(), kMasterKey);
  }
  bool temporary_folder_is_empty() const { return fs::is_empty(dir_ / "tmp"); }

  int images_ = 0;
};

TEST_F(RestoreTest, ABackupImageIsAcceptedOnlyWhenItIsASoundDatabaseOfTheBooks) {
  const Bytes plain = image();
  Bytes header_only = bytes_of(std::string_view("SQLite format 3\0", 16));
  header_only.resize(4096, 0x5A);
  Bytes damaged = plain;
  for (std::size_t i = 4096; i < damaged.size(); i += 7) damaged[i] ^= 0xFF;  // every page past the first
  Bytes no_companies;
  {
    fs::path other = dir_ / "other.db";
    auto opened = ledger::open_books("sqlite:" + other.string());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->pool().execute("CREATE TABLE notes (id INTEGER)"));
    ASSERT_TRUE(opened->pool().execute("VACUUM INTO ?1", {(dir_ / "other-copy.db").string()}));
    no_companies = read_bytes(dir_ / "other-copy.db");
  }
  const struct {
    const char* what;
    Bytes bytes;
  } refused[] = {
      {"empty", {}},
      {"ten bytes", bytes_of("0123456789")},
      {"fifteen bytes of the header", bytes_of(std::string_view("SQLite format 3", 15))},
      {"the header alone", bytes_of(std::string_view("SQLite format 3\0", 16))},
      {"the header and three bytes", bytes_of(std::string_view("SQLite format 3\0abc", 19))},
      {"another header", bytes_of("SQLite format 4\0 and more bytes")},
      {"the header and noise", header_only},
      {"damaged pages", damaged},
      {"no companies table", no_companies},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    auto result = validate(c.bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "Dit is geen geldig SQLite backup-bestand");
  }
  auto accepted = validate(plain);
  ASSERT_TRUE(accepted) << accepted.error().message();
  EXPECT_EQ(*accepted, plain);
}

// A copy of the live books with `sql` run on it.
Bytes altered_copy(storage::Pool& live, const fs::path& folder, std::string_view sql) {
  const fs::path copy = folder / "altered.db";
  fs::remove(copy);
  EXPECT_TRUE(live.execute("VACUUM INTO ?1", {copy.string()}));
  {
    auto opened = ledger::open_books("sqlite:" + copy.string());
    EXPECT_TRUE(opened);
    auto done = opened->pool().execute_batch(sql);
    EXPECT_TRUE(done) << done.error().message();
  }
  return read_bytes(copy);
}

TEST_F(RestoreTest, AnImageThatBringsSchemaOfItsOwnIsRefusedNamingIt) {
  const struct {
    const char* sql;
    const char* named;
  } hostile[] = {
      {"CREATE TRIGGER wipe_users AFTER INSERT ON companies BEGIN DELETE FROM users; END", "trigger wipe_users"},
      {"PRAGMA foreign_keys = OFF; DROP TABLE transactions; CREATE VIEW transactions AS WITH RECURSIVE n(i) AS "
       "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n",
       "view transactions"},
      {"CREATE TABLE smuggled (payload TEXT)", "table smuggled"},
      {"CREATE INDEX idx_extra ON users (email)", "index idx_extra"},
      {"DROP TRIGGER trg_transactions_company_fk; CREATE TRIGGER trg_transactions_company_fk BEFORE INSERT ON "
       "transactions BEGIN SELECT 1; END",
       "trigger trg_transactions_company_fk"},
  };
  for (const auto& c : hostile) {
    SCOPED_TRACE(c.sql);
    auto result = validate(altered_copy(pool(), dir_.path(), c.sql));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), std::string("error.backup.foreign_schema|msg=") + c.named);
  }
  // SQLite's own tables (statistics, sequences) are no schema of the image's own.
  auto analysed = validate(altered_copy(pool(), dir_.path(), "ANALYZE"));
  EXPECT_TRUE(analysed) << analysed.error().message();
}

TEST_F(RestoreTest, AWriteAheadLogImageIsCheckedAndComesBackByteForByte) {
  Bytes plain = image();
  plain[18] = 2;  // a plain copy of a live WAL database carries these marks
  plain[19] = 2;
  auto accepted = validate(plain);
  ASSERT_TRUE(accepted) << accepted.error().message();
  EXPECT_EQ(*accepted, plain);
}

TEST_F(RestoreTest, ASealedImageOpensWithTheRequestsPasswordElseTheSetting) {
  const Bytes plain = image();
  auto sealed = encrypt_backup(plain, "geheim");
  ASSERT_TRUE(sealed);
  Bytes no_lanes = *sealed;
  no_lanes[16] = no_lanes[17] = no_lanes[18] = no_lanes[19] = 0;
  Bytes short_sealed = bytes_of("BKHBAK01 but far too short");
  const struct {
    const char* what;
    std::string setting;
    std::optional<std::string> password;
    const Bytes* bytes;
    std::string error;  // empty: opened
  } cases[] = {
      {"no password anywhere", "", std::nullopt, &*sealed, "error.backup.password_required"},
      {"an empty password and no setting", "", "", &*sealed, "error.backup.password_required"},
      {"the request's password", "", "geheim", &*sealed, ""},
      {"the setting", "geheim", std::nullopt, &*sealed, ""},
      {"an empty password falls back to the setting", "geheim", "", &*sealed, ""},
      {"a wrong password wins over the right setting", "geheim", "fout", &*sealed, "error.backup.wrong_password"},
      {"zero lanes", "", "geheim", &no_lanes,
       "error.backup.decrypt_failed|msg=Key derivation mislukt: not enough threads"},
      {"too short, no password", "", std::nullopt, &short_sealed, "error.backup.password_required"},
      {"too short", "", "geheim", &short_sealed,
       "error.backup.decrypt_failed|msg=Backup-bestand is te kort om geldig te zijn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', "
                       "'backup_encryption_password', ?1)",
                       {c.setting}));
    auto result = validate(*c.bytes, c.password);
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(*result, plain);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), c.error);
    }
  }
  // A sealed file whose content is no database is refused after opening.
  auto sealed_text = encrypt_backup(bytes_of("just some text, not a database"), "geheim");
  ASSERT_TRUE(sealed_text);
  auto refused = validate(*sealed_text, "geheim");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Dit is geen geldig SQLite backup-bestand");
}

TEST_F(RestoreTest, TheHandOverFileIsReplacedWholeAndOnlyByItsOwner) {
  const fs::path database = dir_ / "books.db";
  auto first = write_pending_restore(bytes_of("first image"), database);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, dir_ / "pending_restore.db");
  auto second = write_pending_restore(bytes_of("second"), database);
  ASSERT_TRUE(second);
  EXPECT_EQ(read_bytes(*second), bytes_of("second"));
  EXPECT_EQ(mode_of(*second), 0600u);
  EXPECT_FALSE(fs::exists(dir_ / "pending_restore.db.tmp"));

  // A folder that cannot take the file: the error names the hand-over file, nothing is left.
  auto refused = write_pending_restore(bytes_of("x"), dir_ / "missing" / "books.db");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with("kon pending_restore niet schrijven: ")) << refused.error().text();
  EXPECT_EQ(read_bytes(dir_ / "pending_restore.db"), bytes_of("second"));
}

TEST_F(RestoreTest, APrivateFolderIsClosedToOthersAndGoesWithItsOwner) {
  fs::path folder;
  fs::path copy;
  {
    auto made = PrivateTempDir::create();
    ASSERT_TRUE(made) << made.error().message();
    folder = made->path();
    EXPECT_EQ(folder.parent_path(), dir_ / "tmp");
    EXPECT_EQ(mode_of(folder), 0700u);
    auto written = made->write_copy("preview", bytes_of("abc"));
    ASSERT_TRUE(written);
    copy = *written;
    EXPECT_TRUE(copy.filename().string().starts_with("mendavor_preview_"));
    EXPECT_EQ(copy.filename().string().size(), std::string("mendavor_preview_.db").size() + 32);
    EXPECT_EQ(mode_of(copy), 0600u);
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RestoreTest, ThePreviewCountsBothSidesAndLeavesNothingBehind) {
  const Bytes backup = image();
  ASSERT_TRUE(storage().insert_transaction(booking("acme", "7.25", "2025-01-10", 1)));
  ASSERT_TRUE(
      pool().execute("UPDATE transactions SET fiscal_year = 2025 WHERE fiscal_year = 2024 AND id = "
                     "(SELECT MAX(id) FROM transactions)"));
  auto preview = preview_backup_image(backup, pool());
  ASSERT_TRUE(preview) << preview.error().message();
  ASSERT_EQ(preview->tables.size(), 10u);
  EXPECT_EQ(preview->tables[0].table, "transactions");
  EXPECT_EQ(preview->tables[0].backup, 2);
  EXPECT_EQ(preview->tables[0].current, 3);
  EXPECT_EQ(preview->tables[1].backup, 4);
  EXPECT_EQ(preview->tables[6].table, "fiscal_periods");
  EXPECT_EQ(preview->fiscal_years_backup, (std::vector<FiscalYearTotal>{{2024, 125.5}}));
  EXPECT_EQ(preview->fiscal_years_current, (std::vector<FiscalYearTotal>{{2024, 125.5}, {2025, 7.25}}));
  EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(RestoreTest, DebitTotalsSkipUnreadableAmountsButKeepTheirYear) {
  ASSERT_TRUE(
      pool().execute("UPDATE transaction_lines SET amount = ' 12.5 ' WHERE debit_credit = 'Debit' AND "
                     "transaction_id = (SELECT MIN(id) FROM transactions)"));
  ASSERT_TRUE(
      pool().execute("UPDATE transaction_lines SET amount = 'veel' WHERE debit_credit = 'Debit' AND "
                     "transaction_id = (SELECT MAX(id) FROM transactions)"));
  EXPECT_EQ(fiscal_year_debit_totals(pool()), (std::vector<FiscalYearTotal>{{2024, 12.5}}));
  ASSERT_TRUE(pool().execute("UPDATE transaction_lines SET amount = '' WHERE debit_credit = 'Debit'"));
  EXPECT_EQ(fiscal_year_debit_totals(pool()), (std::vector<FiscalYearTotal>{{2024, 0}}));
  ASSERT_TRUE(pool().execute("DELETE FROM transaction_lines"));
  EXPECT_TRUE(fiscal_year_debit_totals(pool()).empty());
}

// The scenario copy on a pool of one connection, so that every statement after it runs on the
// very connection the copy used.
class ScenarioRestoreTest : public RestoreTest {
 protected:
  void SetUp() override {
    RestoreTest::SetUp();
    ASSERT_TRUE(pool().execute("UPDATE companies SET name = 'Acme BV' WHERE id = 'acme'"));
    clock::set_for_testing(*clock::parse_rfc3339("2024-01-31T14:25:01+00:00"));
    storage::ConnectionOptions options;
    options.path = (dir_ / "books.db").string();
    single_ = *storage::Pool::open(options, storage::PoolOptions{.max_connections = 1});
  }
  // The connection is back in the pool with nothing attached and no transaction open.
  void expect_clean_connection() {
    auto schemas = single_->fetch_all("SELECT name FROM pragma_database_list");
    ASSERT_TRUE(schemas);
    for (const auto& row : *schemas) EXPECT_NE(row.lenient_text("name"), "bak");
    EXPECT_TRUE(single_->execute_batch("BEGIN; COMMIT;"));
    EXPECT_TRUE(temporary_folder_is_empty());
  }
  std::int64_t rows_of(const ScenarioRestored& restored, std::string_view table) {
    for (const auto& [name, rows] : restored.rows_copied) {
      if (name == table) return rows;
    }
    return -1;
  }
  std::shared_ptr<storage::Pool> single_;
};

TEST_F(ScenarioRestoreTest, OneCompanyOfTheBackupBecomesANewScenarioCompany) {
  const Bytes backup = image();
  ASSERT_TRUE(storage().insert_transaction(booking("acme", "1.00")));  // after the backup: not copied
  auto restored = restore_backup_as_scenario(*single_, backup, "acme", "mendavor_2024-01-31_14-00.db");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(restored->scenario_id, "acme__bak_20240131_142501");
  EXPECT_EQ(restored->label, "Backup mendavor_2024-01-31_14-00.db");
  ASSERT_EQ(restored->rows_copied.size(), 15u);
  EXPECT_EQ(rows_of(*restored, "transactions"), 2);
  EXPECT_EQ(rows_of(*restored, "transaction_lines"), 4);
  EXPECT_EQ(rows_of(*restored, "ledger_accounts"), 2);
  auto company = pool().fetch_one(
      "SELECT name, parent_company_id, is_scenario, scenario_label, scenario_note, scenario_created_at, "
      "scenario_created_by FROM companies WHERE id = 'acme__bak_20240131_142501'");
  ASSERT_TRUE(company) << company.error().message();
  EXPECT_EQ(company->lenient_text("name"), "Acme BV — Backup mendavor_2024-01-31_14-00.db");
  EXPECT_EQ(company->lenient_text("parent_company_id"), "acme");
  EXPECT_EQ(company->lenient_int64("is_scenario"), 1);
  EXPECT_EQ(company->lenient_text("scenario_note"), "Geïmporteerd uit backup-bestand mendavor_2024-01-31_14-00.db");
  EXPECT_EQ(company->lenient_text("scenario_created_at"), "2024-01-31T14:25:01+00:00");
  EXPECT_EQ(company->lenient_text("scenario_created_by"), "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme__bak_20240131_142501'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 3);
  expect_clean_connection();

  // The same second again, twice: each restore is a scenario of its own, numbered on.
  for (std::string_view id : {"acme__bak_20240131_142501_2", "acme__bak_20240131_142501_3"}) {
    auto again = restore_backup_as_scenario(*single_, backup, "acme", "mendavor_2024-01-31_14-00.db");
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->scenario_id, id);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM transactions WHERE company_id = '{}'", id)), 2);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme__bak_20240131_142501'"), 2);
  expect_clean_connection();
}

TEST_F(ScenarioRestoreTest, ACompanyTheBackupLacksIsRefusedAndNothingIsMade) {
  const Bytes backup = image();
  const std::int64_t companies = count("SELECT COUNT(*) FROM companies");
  auto refused = restore_backup_as_scenario(*single_, backup, "nope", "mendavor_x.db");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "error.backup.source_company_not_in_backup|company=nope");
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), companies);
  expect_clean_connection();
}

TEST_F(ScenarioRestoreTest, AParentMissingFromTheLiveBooksIsCreatedWithTheBackupsName) {
  const Bytes backup = image();
  ASSERT_TRUE(pool().execute_batch(
      "DELETE FROM transaction_lines; DELETE FROM transactions; DELETE FROM journals; "
      "DELETE FROM ledger_accounts WHERE company_id = 'acme'; DELETE FROM settings WHERE "
      "company_id = 'acme'; DELETE FROM fiscal_periods WHERE company_id = 'acme'; "
      "DELETE FROM sequences WHERE company_id = 'acme'; DELETE FROM companies WHERE id = 'acme';"));
  auto restored = restore_backup_as_scenario(*single_, backup, "acme", "mendavor_x.db");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'acme' AND name = 'Acme BV'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = ?1", {restored->scenario_id}), 2);
}

TEST_F(ScenarioRestoreTest, ColumnsAndTablesTheBackupLacksKeepTheirDefaultsOrAreSkipped) {
  // An older backup: relations without a column the live table has, and no budgets table.
  ASSERT_TRUE(pool().execute("INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Klant')"));
  fs::path older = dir_ / "older.db";
  ASSERT_TRUE(pool().execute("VACUUM INTO ?1", {older.string()}));
  {
    auto opened = ledger::open_books("sqlite:" + older.string());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->pool().execute_batch("DROP TABLE budgets; ALTER TABLE relations DROP COLUMN email;"));
  }
  auto restored = restore_backup_as_scenario(*single_, read_bytes(older), "acme", "mendavor_x.db");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(rows_of(*restored, "budgets"), 0);
  EXPECT_EQ(rows_of(*restored, "relations"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations WHERE company_id = ?1 AND email IS NULL", {restored->scenario_id}),
            1);
}

TEST_F(ScenarioRestoreTest, AFailingTableRollsTheWholeCopyBack) {
  // The live table gained a NOT NULL column without default that the backup's table lacks.
  ASSERT_TRUE(
      pool().execute("INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount) VALUES ('acme', 2024, "
                     "'1000', 1, '5')"));
  const Bytes backup = image();
  ASSERT_TRUE(pool().execute_batch(
      "DROP TABLE budgets; CREATE TABLE budgets (company_id TEXT NOT NULL, fiscal_year INTEGER NOT NULL, "
      "account_id TEXT NOT NULL, month INTEGER NOT NULL, amount TEXT NOT NULL, required_note TEXT NOT NULL, "
      "PRIMARY KEY (company_id, fiscal_year, account_id, month));"));
  const std::int64_t companies = count("SELECT COUNT(*) FROM companies");
  auto refused = restore_backup_as_scenario(*single_, backup, "acme", "mendavor_x.db");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with("copy 'budgets': ")) << refused.error().text();
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), companies);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id LIKE 'acme\\_\\_bak%' ESCAPE '\\'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
  expect_clean_connection();
}

}  // namespace
}  // namespace mendavor::backup
