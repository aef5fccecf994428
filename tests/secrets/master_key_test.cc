/*
 * Pins down how the master key is found, created, moved and refused when the program starts. Each
 * test prepares up to three places where a key can stand (environment variable, key file beside
 * the database, settings row), calls load_or_create_master_key, then checks the returned key and
 * what is left in those places. Within a test the database and folder persist, so a second call
 * plays the part of a later start.
 */
#include "secrets/master_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "crypto/base64.h"
#include "support/migrated_database.h"

namespace mendavor::secrets {
namespace {

namespace fs = std::filesystem;

// The bytes step by 7 and wrap at 256: seed 42 starts 42, 49 and ends at 42 + 31 * 7 = 259, stored
// as 3. Different seeds give different first bytes, so the keys are unequal.
MasterKey sample_key(std::uint8_t seed) {
  MasterKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 7);
  return key;
}

// The one text form used for the file, the settings row and the variable: 32 bytes become 44
// characters, the last one '=' padding.
std::string text_of(const MasterKey& key) {
  return crypto::base64_encode(key);
}

class MasterKeyTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  // The environment belongs to the whole process. A value from the developer's shell or an earlier
  // test would override the key file, so it is cleared before and after each test.
  void SetUp() override {
    ::unsetenv(kMasterKeyEnvironment.data());
    MigratedDatabaseTest::SetUp();
  }
  void TearDown() override { ::unsetenv(kMasterKeyEnvironment.data()); }

  fs::path key_file() const { return master_key_path(database_path()); }
  // Counts over the whole table, whichever company holds the row, so 0 means the key has left the
  // settings entirely.
  std::int64_t rows() {
    return *pool().fetch_int("SELECT COUNT(*) FROM settings WHERE key = 'integrations_master_key'");
  }
  // Binary mode keeps the trailing newline exact for the comparisons. A file that cannot be opened
  // reads as an empty string.
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Files in the database folder other than the database, its journal companions and its key file.
  std::set<std::string> stray_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with("books.db")) names.insert(name);
    }
    return names;
  }
};

TEST_F(MasterKeyTest, FirstStartCreatesAPrivateKeyFileAndLaterStartsReadIt) {
  auto first = load_or_create_master_key(pool(), database_path());
  ASSERT_TRUE(first) << first.error().message();

  EXPECT_EQ(key_file(), dir_ / "books.db.masterkey");
  EXPECT_EQ(read_file(key_file()), text_of(*first) + "\n");
  // The mask drops bits such as set-uid. The rest must equal 0600 exactly, so a missing owner bit
  // fails as well as an extra one.
  EXPECT_EQ(fs::status(key_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(rows(), 0) << "the key must never be written to the database";
  EXPECT_TRUE(stray_files().empty()) << "no temporary file may be left behind";

  auto second = load_or_create_master_key(pool(), database_path());
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
}

TEST_F(MasterKeyTest, AKeyInTheSettingsTableMovesIntoTheKeyFileOnce) {
  const MasterKey stored = sample_key(3);
  set("integrations_master_key", "  " + text_of(stored) + "\n");  // surrounding blanks are accepted

  auto loaded = load_or_create_master_key(pool(), database_path());
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, stored) << "secrets sealed under the old key must stay readable";
  EXPECT_EQ(read_file(key_file()), text_of(stored) + "\n");
  EXPECT_EQ(rows(), 0);

  // The row is gone by now, so this answer can only come from the file.
  auto again = load_or_create_master_key(pool(), database_path());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, stored);
}

TEST_F(MasterKeyTest, ARowLeftBesideTheKeyFileIsRemovedWhenEqualAndStopsTheStartWhenNot) {
  ASSERT_TRUE(load_or_create_master_key(pool(), database_path()));
  // The file's text ends in a newline, which decode_master_key has to accept.
  const MasterKey in_file = *decode_master_key(read_file(key_file()));

  set("integrations_master_key", text_of(in_file));  // e.g. a crash between writing the file and deleting the row
  auto same = load_or_create_master_key(pool(), database_path());
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(rows(), 0);

  set("integrations_master_key", text_of(sample_key(9)));
  auto other = load_or_create_master_key(pool(), database_path());
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().message().find("differs from the key in use"), std::string::npos) << other.error().message();
  EXPECT_EQ(rows(), 1) << "neither key may be thrown away";
  EXPECT_EQ(*decode_master_key(read_file(key_file())), in_file);
}

TEST_F(MasterKeyTest, AStoredValueThatIsNoKeyStopsTheStart) {
  // Valid base64 of 16 bytes, so it passes decoding and fails on the length alone.
  const std::string sixteen = crypto::base64_encode(std::string(16, 'k'));
  // Cutting 44 characters to 43 removes just the padding; the decoder insists on it.
  const std::string unpadded = text_of(sample_key(1)).substr(0, 43);
  struct Case {
    std::string value;
    std::string expected_start;
  } cases[] = {
      {sixteen, "master-key has wrong length 16 (expected 32)"},
      {unpadded, "base64 decode: "},
      {"not base64 at all!!", "base64 decode: "},
  };
  // Each round relies on the one before having written no key file, since all three share one
  // folder.
  for (const auto& c : cases) {
    set("integrations_master_key", c.value);
    auto loaded = load_or_create_master_key(pool(), database_path());
    ASSERT_FALSE(loaded) << c.value;
    EXPECT_TRUE(loaded.error().message().starts_with(c.expected_start)) << loaded.error().message();
    EXPECT_FALSE(fs::exists(key_file())) << "a broken row must not be replaced by a new key";
  }
}

TEST_F(MasterKeyTest, ADamagedKeyFileIsReportedAndNeverReplaced) {
  {
    // The inner block closes the stream, so the text is on disk before the loader reads it.
    std::ofstream out(key_file());
    out << "damaged\n";
  }
  // With the mode already owner-only, the contents are the only thing left to object to.
  fs::permissions(key_file(), fs::perms::owner_read | fs::perms::owner_write);
  auto loaded = load_or_create_master_key(pool(), database_path());
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().message().find(key_file().string()), std::string::npos) << loaded.error().message();
  EXPECT_EQ(read_file(key_file()), "damaged\n");
}

TEST_F(MasterKeyTest, AKeyFileOpenToOthersIsClosedToTheOwner) {
  ASSERT_TRUE(load_or_create_master_key(pool(), database_path()));
  // Mode 0644. The next load must succeed and narrow it, not refuse the file.
  fs::permissions(key_file(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(load_or_create_master_key(pool(), database_path()));
  EXPECT_EQ(fs::status(key_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MasterKeyTest, TheEnvironmentVariableOverridesTheFileAndTakesOverAnEqualRow) {
  const MasterKey from_environment = sample_key(42);
  ::setenv(kMasterKeyEnvironment.data(), text_of(from_environment).c_str(), 1);
  set("integrations_master_key", text_of(from_environment));

  auto loaded = load_or_create_master_key(pool(), database_path());
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, from_environment);
  EXPECT_FALSE(fs::exists(key_file())) << "the variable is the key's place; no file is written";
  EXPECT_EQ(rows(), 0);

  ::setenv(kMasterKeyEnvironment.data(), "short", 1);
  // With neither file nor row present, a bad variable still stops the start instead of leading to
  // a newly created key. The message opens with the variable's name to show where the bad value
  // stands.
  auto bad = load_or_create_master_key(pool(), database_path());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("MENDAVOR_MASTER_KEY: base64 decode: ")) << bad.error().message();
}

TEST_F(MasterKeyTest, StartsRacingOnANewDatabaseAllEndWithTheSameKey) {
  constexpr int kStarts = 6;
  // Slots begin as failures, so one that no thread filled cannot pass for a key. The vector is
  // never resized while threads run, and each writes only its own element.
  std::vector<Result<MasterKey>> results(kStarts, fail(DomainError::internal("not run")));
  std::vector<std::thread> threads;
  for (int i = 0; i < kStarts; ++i) {
    // The index is captured by value because the loop changes it while threads are running.
    threads.emplace_back([&, i] { results[i] = load_or_create_master_key(pool(), database_path()); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, *results[0]);
  }
  // Agreement among the callers is not enough: the key they hold must also be the one later starts
  // will read.
  EXPECT_EQ(*decode_master_key(read_file(key_file())), *results[0]);
  EXPECT_TRUE(stray_files().empty()) << "no temporary file may be left behind";
}

}  // namespace
}  // namespace mendavor::secrets
