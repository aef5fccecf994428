#include "backup/backup_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/migrated_database.h"
#include "support/temp_dir.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

TEST(BackupFileName, MatchesOnlyTheBackupPattern) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {
      {"mendavor_2024-03-05_14-07.db", true},
      {"mendavor_2024-03-05_14-07.db.enc", true},
      {"/some/folder/mendavor_x.db", true},
      {"mendavor_.db", true},
      {"mendavor_anything.db.enc", true},
      {"mendavor_x.DB", false},
      {"mendavor_x.enc", false},
      {"mendavor_x.db.bak", false},
      {"Mendavor_x.db", false},
      {"pending_restore.db", false},
      {".mendavor_2024-03-05_14-07.db.tmp-abc", false},
      {"mendavor_\xff.db", false},
      {"mendavor_/other.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_backup_file_name(c.path), c.expected) << c.path;
}

TEST(BackupFileName, CarriesTheLocalMinute) {
  const char* previous = std::getenv("TZ");
  std::string saved = previous ? previous : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Amsterdam, without needing tzdata
  ::tzset();
  auto time = *clock::parse_rfc3339("2024-03-05T13:07:59+00:00");
  EXPECT_EQ(backup_file_name(backup_timestamp(time), false), "mendavor_2024-03-05_14-07.db");
  EXPECT_EQ(backup_file_name(backup_timestamp(time), true), "mendavor_2024-03-05_14-07.db.enc");
  if (previous) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

class Retention : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) found.insert(entry.path().filename().string());
    return found;
  }
  mendavor::testing::TempDir dir_;
};

TEST_F(Retention, KeepsTheNewestAndDeletesTheOldestFirst) {
  for (int day = 1; day <= 10; ++day) touch(fmt::format("mendavor_2024-01-{:02}_00-00.db", day));
  prune_backups(dir_.path(), 7);
  std::set<std::string> expected;
  for (int day = 4; day <= 10; ++day) expected.insert(fmt::format("mendavor_2024-01-{:02}_00-00.db", day));
  EXPECT_EQ(names(), expected);
}

TEST_F(Retention, CountsPlainAndEncryptedTogetherAndTouchesNothingElse) {
  touch("mendavor_2024-01-01_00-00.db");
  touch("mendavor_2024-01-01_00-00.db.enc");
  touch("notes.txt");
  touch("mendavor_x.DB");
  touch("pending_restore.db");
  fs::create_directory(dir_ / "mendavor_folder.db");
  prune_backups(dir_.path(), 1);
  EXPECT_EQ(names(), (std::set<std::string>{"mendavor_2024-01-01_00-00.db.enc", "notes.txt", "mendavor_x.DB",
                                            "pending_restore.db", "mendavor_folder.db"}))
      << "the plain file sorts before the encrypted one of the same minute";
}

TEST_F(Retention, KeepsTheFileJustWrittenWhenLaterNamesLieInTheFolder) {
  // A clock set back, or backups copied in from elsewhere: the new file's name sorts first.
  for (const char* later : {"mendavor_2099-01-01_00-00.db", "mendavor_2099-01-02_00-00.db.enc"}) touch(later);
  touch("mendavor_copied-in.db");  // records no time: counts as the oldest
  touch("mendavor_2024-01-01_00-00.db");
  prune_backups(dir_.path(), 2, "mendavor_2024-01-01_00-00.db");
  EXPECT_EQ(names(), (std::set<std::string>{"mendavor_2024-01-01_00-00.db", "mendavor_2099-01-02_00-00.db.enc"}));

  prune_backups(dir_.path(), 1, dir_ / "mendavor_2024-01-01_00-00.db");
  EXPECT_EQ(names(), std::set<std::string>{"mendavor_2024-01-01_00-00.db"}) << "a keep count of 1 keeps the new one";
}

TEST_F(Retention, RemovesUnfinishedBackupCopiesAndNothingElse) {
  touch(".mendavor_2024-01-01_00-00.db.tmp-0123abcd");
  touch(".mendavor_2024-01-01_00-00.db.tmp-0123abcd-journal");
  touch(".mendavor_2024-01-01_00-00.db.enc.tmp-4567");
  touch("mendavor_2024-01-01_00-00.db");
  touch(".hidden-notes");
  touch("pending_restore.db");
  remove_backup_temporaries(dir_.path());
  EXPECT_EQ(names(), (std::set<std::string>{"mendavor_2024-01-01_00-00.db", ".hidden-notes", "pending_restore.db"}));
  remove_backup_temporaries(dir_ / "missing");  // a folder that is not there changes nothing
}

TEST_F(Retention, AKeepCountOfZeroSwitchesRetentionOff) {
  touch("mendavor_2024-01-01_00-00.db");
  touch("mendavor_2024-01-02_00-00.db");
  prune_backups(dir_.path(), 0);
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(Retention, AFolderThatCannotBeListedChangesNothing) {
  prune_backups(dir_ / "missing", 1);  // must not throw or fail
  SUCCEED();
}

class BackupDir : public mendavor::testing::MigratedDatabaseTest {};

TEST_F(BackupDir, ComesFromTheSettingElseSitsBesideTheDatabase) {
  EXPECT_EQ(resolve_backup_dir(pool(), "./data/mendavor.db"), fs::path("./data/backups"));
  EXPECT_EQ(resolve_backup_dir(pool(), "mendavor.db"), fs::path("./backups"));
  set("backup_path", "/srv/backups");
  EXPECT_EQ(resolve_backup_dir(pool(), "./data/mendavor.db"), fs::path("/srv/backups"));
}

}  // namespace
}  // namespace mendavor::backup
