#include "backup/backup_writer.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <set>

#include "backup/backup_crypto.h"
#include "backup/backup_files.h"
#include "core/clock.h"
#include "ledger/books.h"
#include "secrets/secrets.h"
#include "storage/store_fixture.h"
#include "support/migrated_database.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

constexpr int kBookings = 40;

// Opens a backup file with SQLite on its own (read-only, no pool) and reads what it holds.
struct OpenedCopy {
  explicit OpenedCopy(const fs::path& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
  }
  ~OpenedCopy() { sqlite3_close(db); }
  std::string text(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
  }
  sqlite3* db = nullptr;
};

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class BackupWriter : public storage::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    add_accounts("acme");
    for (int i = 0; i < kBookings; ++i) ASSERT_TRUE(storage().insert_transaction(booking("acme")));
    clock::set_for_testing(*clock::parse_rfc3339("2024-03-05T13:07:10+00:00"));
  }
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  fs::path database() const { return dir_ / "books.db"; }
  fs::path folder() const { return dir_ / "backups"; }
  std::set<std::string> files_in_folder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) names.insert(entry.path().filename().string());
    return names;
  }
  static void expect_every_booking(const fs::path& copy) {
    OpenedCopy opened(copy);
    EXPECT_EQ(opened.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(opened.text("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), std::to_string(kBookings));
    EXPECT_EQ(opened.text("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme'"),
              std::to_string(2 * kBookings));
  }
};

TEST_F(BackupWriter, APlainBackupHoldsEveryCommittedBookingEvenThoseStillInTheLog) {
  // The bookings are committed but not yet checkpointed: a byte copy of the main file misses them.
  fs::copy_file(database(), dir_ / "byte_copy.db");
  {
    OpenedCopy byte_copy(dir_ / "byte_copy.db");
    EXPECT_NE(byte_copy.text("SELECT COUNT(*) FROM transactions"), std::to_string(kBookings));
  }

  auto written = write_backup(database(), folder(), 7, std::nullopt);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->file_name, backup_file_name(backup_timestamp(clock::now()), false));
  const fs::path file = folder() / written->file_name;
  EXPECT_EQ(written->bytes, fs::file_size(file));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto bytes = read_bytes(file);
  EXPECT_EQ(bytes[18], 1) << "a self-contained rollback-journal file, not a WAL database";
  expect_every_booking(file);

  // The server goes on writing while and after the copy; the backup does not disturb it.
  ASSERT_TRUE(storage().insert_transaction(booking("acme")));
}

TEST_F(BackupWriter, AnEncryptedBackupOpensWithTheRightPasswordAndIsRefusedWithTheWrongOne) {
  auto written = write_backup(database(), folder(), 7, std::string("backup-wachtwoord"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(written->file_name.ends_with(".db.enc"));
  const auto sealed = read_bytes(folder() / written->file_name);
  EXPECT_EQ(written->bytes, sealed.size());

  auto wrong = decrypt_backup(sealed, "iets anders");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), BackupCryptoError::Kind::WrongPassword);

  auto image = decrypt_backup(sealed, "backup-wachtwoord");
  ASSERT_TRUE(image) << image.error().message();
  EXPECT_EQ(written->bytes, image->size() + 64);
  EXPECT_EQ((*image)[18], 1) << "the image opens as a single rollback-journal file, without a log beside it";
  const fs::path restored = dir_ / "restored.db";
  std::ofstream(restored, std::ios::binary)
      .write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
  expect_every_booking(restored);
}

TEST_F(BackupWriter, ASecondBackupInTheSameMinuteReplacesTheFirstCleanly) {
  auto first = write_backup(database(), folder(), 7, std::nullopt);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(storage().insert_transaction(booking("acme")));
  auto second = write_backup(database(), folder(), 7, std::nullopt);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->file_name, first->file_name);
  auto other_mode = write_backup(database(), folder(), 7, std::string("pw"));
  ASSERT_TRUE(other_mode) << other_mode.error();

  EXPECT_EQ(files_in_folder(), (std::set<std::string>{first->file_name, other_mode->file_name}))
      << "no temporary files, one file per mode";
  OpenedCopy latest(folder() / second->file_name);
  EXPECT_EQ(latest.text("SELECT COUNT(*) FROM transactions"), std::to_string(kBookings + 1));
}

TEST_F(BackupWriter, RetentionRunsAfterEveryBackupAndZeroKeepsEverything) {
  fs::create_directories(folder());
  for (const char* old : {"mendavor_2023-01-01_00-00.db", "mendavor_2023-01-02_00-00.db.enc"}) {
    std::ofstream(folder() / old) << "old";
  }
  auto kept_all = write_backup(database(), folder(), 0, std::nullopt);
  ASSERT_TRUE(kept_all);
  EXPECT_EQ(files_in_folder().size(), 3u) << "keep count 0: the new backup and the old ones all stay";

  auto pruned = write_backup(database(), folder(), 1, std::nullopt);
  ASSERT_TRUE(pruned);
  EXPECT_EQ(files_in_folder(), std::set<std::string>{pruned->file_name});
}

TEST_F(BackupWriter, TheBackupJustReportedSurvivesItsOwnRetention) {
  fs::create_directories(folder());
  for (const char* later : {"mendavor_2099-01-01_00-00.db", "mendavor_2099-01-02_00-00.db"}) {
    std::ofstream(folder() / later) << "from a clock that ran ahead";
  }
  auto written = write_backup(database(), folder(), 2, std::nullopt);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(files_in_folder(), (std::set<std::string>{written->file_name, "mendavor_2099-01-02_00-00.db"}));
}

TEST_F(BackupWriter, FailuresNameTheirStepAndLeaveNoFileBehind) {
  std::ofstream(dir_ / "a_file") << "not a folder";
  auto no_folder = write_backup(database(), dir_ / "a_file" / "backups", 7, std::nullopt);
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("Failed to create backup directory: ")) << no_folder.error();

  struct Case {
    std::optional<std::string> password;
    std::string expected_start;
  } cases[] = {
      {std::nullopt, "Backup failed: "},
      {std::string("pw"), "Failed to read db: "},
  };
  for (const auto& c : cases) {
    auto missing = write_backup(dir_ / "no_such.db", folder(), 7, c.password);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with(c.expected_start)) << missing.error();
    EXPECT_TRUE(files_in_folder().empty()) << "nothing written, nothing left over";
    EXPECT_FALSE(fs::exists(dir_ / "no_such.db")) << "a missing database is never created by a backup";
  }
}

class BackupSettingsTest : public mendavor::testing::MigratedDatabaseTest {};

TEST_F(BackupSettingsTest, ReadsTheLoopsInputsWithTheSealedPasswordOpened) {
  secrets::MasterKey key{};
  key.fill(4);
  auto defaults = read_backup_settings(pool(), "./data/mendavor.db", key);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->folder, fs::path("./data/backups"));
  EXPECT_EQ(defaults->keep_count, 7u);
  EXPECT_FALSE(defaults->password);

  set("backup_keep_count", "+3");
  set("backup_encryption_password", *secrets::seal_setting_value(key, "backup_encryption_password", "pw"));
  auto configured = read_backup_settings(pool(), "./data/mendavor.db", key);
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->keep_count, 3u);
  EXPECT_EQ(configured->password, std::optional<std::string>("pw"));

  secrets::MasterKey other{};
  EXPECT_FALSE(read_backup_settings(pool(), "./data/mendavor.db", other))
      << "an unreadable password must not turn into an unencrypted backup";
}

TEST(KeepCount, ParsesAnUnsignedNumberElseSeven) {
  struct Case {
    const char* text;
    std::size_t expected;
  } cases[] = {{"3", 3},
               {"+3", 3},
               {"0", 0},
               {"", 7},
               {"+", 7},
               {"-1", 7},
               {" 3", 7},
               {"abc", 7},
               {"18446744073709551615", 18446744073709551615u},
               {"18446744073709551616", 7}};
  for (const auto& c : cases) EXPECT_EQ(parse_keep_count(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace mendavor::backup
