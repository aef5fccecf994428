// The database file under the real binary: one server per file, and a file deleted under a
// running server.
#include <gtest/gtest.h>

#include "e2e/server_process.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

namespace fs = std::filesystem;

RawResponse post_json(std::uint16_t port, std::string_view target, std::string_view body) {
  RawClient client(port);
  client.send(std::string("POST ") + std::string(target) +
              " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
  return client.read_response().value_or(RawResponse{});
}

std::map<std::string, std::string> environment(std::uint16_t port, const fs::path& database) {
  return {{"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + database.string()}};
}

TEST(DatabaseFile, ASecondServerOnTheSameFileStopsWithAClearMessage) {
  TempDir dir;
  const fs::path database = dir / "books.db";
  const std::uint16_t first_port = free_port();
  ServerProcess first(dir.path(), environment(first_port, database));
  ASSERT_TRUE(first.wait_until_listening(first_port)) << first.stderr_text() << first.stdout_text();

  TempDir other_folder;  // its own log and output files, the same database
  ServerProcess second(other_folder.path(), environment(free_port(), database));
  EXPECT_EQ(second.wait_for_exit(), 1);
  EXPECT_NE(second.stderr_text().find("Another Mendavor server already uses this database: another server (process " +
                                      std::to_string(first.pid()) +
                                      ") already runs on this database: " + database.string() + ".lock is locked"),
            std::string::npos)
      << second.stderr_text();

  // The first one serves on, and once it has stopped the file is free again.
  EXPECT_EQ(post_json(first_port, "/api/v1/auth/login", R"({"username":"x","password":"y"})").status, 401);
  EXPECT_EQ(first.stop(), 0);
  const std::uint16_t third_port = free_port();
  ServerProcess third(other_folder.path(), environment(third_port, database));
  EXPECT_TRUE(third.wait_until_listening(third_port)) << third.stderr_text();
}

TEST(DatabaseFile, AFolderDeletedUnderTheServerRefusesWritesAndLeavesNoNewFile) {
  TempDir dir;
  const fs::path folder = dir / "data";
  fs::create_directories(folder);
  const fs::path database = folder / "books.db";
  const std::uint16_t port = free_port();
  ServerProcess server(dir.path(), environment(port, database));
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text() << server.stdout_text();

  fs::remove_all(folder);
  // The first administrator's account is a write: it must not be acknowledged into a deleted file.
  auto refused = post_json(port, "/api/v1/auth/setup", R"({"username":"boss","password":"secret"})");
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_NE(refused.body.find(R"("error_key":"error.storage.unavailable")"), std::string::npos) << refused.body;
  EXPECT_EQ(post_json(port, "/api/v1/auth/setup", R"({"username":"boss","password":"secret"})").status, 503)
      << "and so every write after it";
  EXPECT_FALSE(fs::exists(database)) << "no new empty database at the path";
  server.stop();
  EXPECT_FALSE(fs::exists(database));
  EXPECT_NE(server.stderr_text().find("was moved or deleted while the server ran"), std::string::npos)
      << server.stderr_text();
}

}  // namespace
}  // namespace mendavor::testing
