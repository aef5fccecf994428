// The rewrite of config.env when `browser_path` is saved: which lines are replaced, what is
// appended, and the cases that leave the file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "settings/config_env_sync.h"
#include "support/temp_dir.h"

namespace mendavor::settings {
namespace {

using mendavor::testing::TempDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ConfigEnvSync, TheKeysLinesAreReplacedElseTheLineIsAppended) {
  struct Case {
    std::string_view before;
    std::string_view after;
  };
  const Case cases[] = {
      // Replaced, indentation dropped, CR LF between lines, no break after the last one.
      {"PORT=8080\n  browser_path=old\n", "PORT=8080\r\nbrowser_path=/usr/bin/chromium"},
      {"browser_path=a\r\nX=1\r\n\tbrowser_path=b",
       "browser_path=/usr/bin/chromium\r\nX=1\r\nbrowser_path=/usr/bin/chromium"},
      // Appended after the text without its trailing white space.
      {"PORT=8080\n\n  \n", "PORT=8080\r\nbrowser_path=/usr/bin/chromium\r\n"},
      {"# browser_path=x\nPORT=1 browser_path=y",
       "# browser_path=x\nPORT=1 browser_path=y\r\nbrowser_path=/usr/bin/chromium\r\n"},
      {"browser_path2=x\nbrowser_path =y\n", "browser_path2=x\nbrowser_path =y\r\nbrowser_path=/usr/bin/chromium\r\n"},
      {"", "\r\nbrowser_path=/usr/bin/chromium\r\n"},
  };
  TempDir dir;
  const auto file = dir / "config.env";
  for (const Case& c : cases) {
    write_file(file, c.before);
    auto synced = rewrite_config_env(file, "browser_path", "/usr/bin/chromium");
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_EQ(read_file(file), c.after) << c.before;
  }
}

TEST(ConfigEnvSync, AMissingFileIsNotCreatedAndBadInputLeavesTheFileAlone) {
  TempDir dir;
  const auto file = dir / "config.env";
  EXPECT_TRUE(rewrite_config_env(file, "browser_path", "x"));
  EXPECT_FALSE(std::filesystem::exists(file));

  write_file(file, "browser_path=old\n");
  for (std::string_view value : {"a\nb", "a\rb", "\n"}) {
    EXPECT_FALSE(rewrite_config_env(file, "browser_path", value)) << value;
    EXPECT_EQ(read_file(file), "browser_path=old\n");
  }
  write_file(file, "browser_path=\xC3\x28\n");
  auto refused = rewrite_config_env(file, "browser_path", "x");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not UTF-8"), std::string::npos);
  EXPECT_EQ(read_file(file), "browser_path=\xC3\x28\n");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ConfigEnvSync, TheFileKeepsItsModeAndALinkKeepsPointingAtIt) {
  TempDir dir;
  const auto real = dir / "real.env";
  const auto link = dir / "config.env";
  write_file(real, "PORT=1\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, link);
  ASSERT_TRUE(rewrite_config_env(link, "browser_path", "x"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(real), "PORT=1\r\nbrowser_path=x\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ConfigEnvSync, ConcurrentRewritesLoseNoKey) {
  TempDir dir;
  const auto file = dir / "config.env";
  write_file(file, "PORT=1\n");
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] { EXPECT_TRUE(rewrite_config_env(file, "key" + std::to_string(i), "v")); });
  }
  for (auto& writer : writers) writer.join();
  const std::string text = read_file(file);
  for (int i = 0; i < 8; ++i) EXPECT_NE(text.find("key" + std::to_string(i) + "=v"), std::string::npos) << text;
}

}  // namespace
}  // namespace mendavor::settings
