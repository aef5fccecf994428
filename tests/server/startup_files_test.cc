#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "ledger/books.h"
#include "server/config_env.h"
#include "server/startup_files.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "support/temp_dir.h"

namespace mendavor::server {
namespace {

namespace fs = std::filesystem;
using mendavor::testing::TempDir;

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "<unset>";
}

TEST(ConfigEnv, LinesAreTrimmedSplitAtTheFirstEqualsAndReplaceTheEnvironment) {
  ::setenv("MV_TEST_PARENT", "from parent", 1);
  ::unsetenv("MV_TEST_EMPTY");
  apply_config_env(
      "\n"
      "  # MV_TEST_COMMENT=1\n"
      "MV_TEST_NO_EQUALS\n"
      "  MV_TEST_SPACED  =  a value with spaces  \r\n"
      "MV_TEST_QUOTED=\"kept\"\n"
      "MV_TEST_PARENT=from file\n"
      "MV_TEST_EQUALS=a=b\n"
      "MV_TEST_EMPTY=\n"
      "=orphan\n");
  EXPECT_EQ(env("MV_TEST_COMMENT"), "<unset>");
  EXPECT_EQ(env("MV_TEST_NO_EQUALS"), "<unset>");
  EXPECT_EQ(env("MV_TEST_SPACED"), "a value with spaces");
  EXPECT_EQ(env("MV_TEST_QUOTED"), "\"kept\"");
  EXPECT_EQ(env("MV_TEST_PARENT"), "from file");
  EXPECT_EQ(env("MV_TEST_EQUALS"), "a=b");
  EXPECT_EQ(env("MV_TEST_EMPTY"), "");
}

TEST(ConfigEnv, OnlyTheFirstFileFoundIsRead) {
  TempDir exe, cwd;
  write_file(exe / "config.env", "MV_TEST_WHERE=beside the executable\n");
  write_file(cwd / "config.env", "MV_TEST_WHERE=working directory\nMV_TEST_CWD_ONLY=1\n");
  ::unsetenv("MV_TEST_CWD_ONLY");
  EXPECT_EQ(load_config_env(exe.path(), cwd.path()), exe / "config.env");
  EXPECT_EQ(env("MV_TEST_WHERE"), "beside the executable");
  EXPECT_EQ(env("MV_TEST_CWD_ONLY"), "<unset>");

  EXPECT_EQ(load_config_env(std::nullopt, cwd.path()), cwd / "config.env");
  EXPECT_EQ(env("MV_TEST_WHERE"), "working directory");

  write_file(cwd / "config.env", "MV_TEST_BAD=\xff\xfe\n");
  EXPECT_FALSE(load_config_env(std::nullopt, cwd.path()));
  EXPECT_EQ(env("MV_TEST_BAD"), "<unset>");
}

TEST(LogFolder, FollowsTheDatabaseThenAppDataThenTheWorkingDirectory) {
  TempDir dir;
  fs::path cwd = dir / "cwd";
  EXPECT_EQ(choose_log_folder(std::nullopt, std::nullopt, cwd), cwd);
  EXPECT_EQ(choose_log_folder(std::string("sqlite:books.db"), std::nullopt, cwd), cwd);
  fs::path db_folder = dir / "db" / "nested";
  EXPECT_EQ(choose_log_folder("sqlite:" + (db_folder / "x.db").string(), std::nullopt, cwd), db_folder);
  EXPECT_TRUE(fs::is_directory(db_folder));

  write_file(dir / "a-file", "");  // a folder under a file cannot be created
  fs::path blocked = dir / "a-file" / "sub" / "x.db";
  EXPECT_EQ(choose_log_folder("sqlite:" + blocked.string(), (dir / "appdata").string(), cwd),
            dir / "appdata" / "Mendavor");
  EXPECT_EQ(choose_log_folder("sqlite:" + blocked.string(), std::nullopt, cwd), cwd);
  EXPECT_EQ(database_path("sqlite:./data/mendavor.db"), "./data/mendavor.db");
  EXPECT_EQ(database_path("/bare/path.db"), "/bare/path.db");
}

class PendingRestore : public ::testing::Test {
 protected:
  // A database of the books (the whole schema) whose settings hold `marker`, closed when this returns.
  void make_database(const fs::path& file, std::string_view marker, std::string_view extra_sql = "") {
    auto storage = ledger::open_books("sqlite:" + file.string());
    ASSERT_TRUE(storage);
    storage::migrate(storage->pool());
    ASSERT_TRUE(storage->pool().execute(
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'restore_marker', ?1)", {marker}));
    if (!extra_sql.empty()) ASSERT_TRUE(storage->pool().execute_batch(extra_sql));
    ASSERT_TRUE(storage->pool().execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  std::string marker(const fs::path& file) {
    auto storage = ledger::open_books("sqlite:" + file.string());
    return *(*storage->pool().fetch_one("SELECT value AS text FROM settings WHERE key = 'restore_marker'"))
                .text("text");
  }
  std::vector<std::string> aside_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      auto name = entry.path().filename().string();
      if (name.starts_with("pre_restore_")) names.push_back(name.substr(31));  // strip the time stamp
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
};

TEST_F(PendingRestore, SwapsInThePendingFileAndMovesTheLiveFilesAside) {
  fs::path live = dir_ / "mendavor.db";
  make_database(live, "old");
  write_file(live.string() + "-wal", "stale journal");
  write_file(live.string() + "-shm", "stale index");
  make_database(dir_ / "pending_restore.db", "restored");

  activate_pending_restore(live);
  EXPECT_FALSE(fs::exists(dir_ / "pending_restore.db"));
  EXPECT_FALSE(fs::exists(live.string() + "-wal"));
  EXPECT_EQ(aside_files(), (std::vector<std::string>{".db", ".db-shm", ".db-wal"}));
  EXPECT_EQ(marker(live), "restored");
}

TEST_F(PendingRestore, WithoutALiveFileThePendingOneBecomesLive) {
  fs::path live = dir_ / "mendavor.db";
  make_database(dir_ / "pending_restore.db", "restored");
  activate_pending_restore(live);
  EXPECT_TRUE(aside_files().empty());
  EXPECT_EQ(marker(live), "restored");
}

TEST_F(PendingRestore, APendingFileThatIsNoSoundDatabaseOfTheBooksNeverReplacesTheLiveOne) {
  const fs::path live = dir_ / "mendavor.db";
  const fs::path pending = dir_ / "pending_restore.db";
  make_database(live, "old");
  make_database(dir_ / "sound.db", "restored");
  const std::uintmax_t size = fs::file_size(dir_ / "sound.db");
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"no database at all", [&] { write_file(pending, "not a database at all"); }},
      {"a good header and half its pages",
       [&] {
         fs::copy_file(dir_ / "sound.db", pending, fs::copy_options::overwrite_existing);
         fs::resize_file(pending, size / 2);
       }},
      {"a trigger of its own",
       [&] {
         fs::remove(pending);
         make_database(pending, "hostile",
                       "CREATE TRIGGER wipe AFTER INSERT ON companies BEGIN DELETE FROM users; END");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    activate_pending_restore(live);
    EXPECT_TRUE(fs::exists(pending)) << "left where it is, for the administrator to look at";
    EXPECT_TRUE(aside_files().empty());
    EXPECT_EQ(marker(live), "old");
  }
}

}  // namespace
}  // namespace mendavor::server
