// The settings routes that reach beyond the database, on the real binary: a copy of the program in
// a folder of its own with a config.env beside it, whose `browser_path` line follows the setting,
// and the restart that ends the process and starts the program again on the same port.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "e2e/e2e_session.h"
#include "e2e/server_process.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSession = "e2e-settings-session-0123456789";
constexpr std::string_view kRestartAnswer =
    R"({"status":"restarting","message":"Server-proces sluit af; zelf-respawn-helper is gestart. UI ververst )"
    R"(zichzelf zodra de server weer reageert."})";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The processes running `binary` (their /proc/<pid>/exe), this test's own copy of the program.
std::vector<pid_t> processes_of(const fs::path& binary) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe == binary) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Gone, or a zombie left for a parent that does not reap.
bool has_ended(pid_t pid) {
  std::string stat = read_file(fmt::format("/proc/{}/stat", pid));
  if (stat.empty()) return true;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class SettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = free_port();
    fs::create_directories(dir_ / "bin");
    binary_ = dir_ / "bin" / "mendavor";
    std::error_code ec;
    fs::create_hard_link(MENDAVOR_BINARY, binary_, ec);
    if (ec) {
      ASSERT_TRUE(fs::copy_file(MENDAVOR_BINARY, binary_)) << "cannot copy the program";
    }
    std::ofstream(dir_ / "bin" / "config.env", std::ios::binary) << fmt::format("PORT={}\n  browser_path=old\n", port_);
    database_ = (dir_ / "books.db").string();
    server_.emplace(dir_.path(), std::map<std::string, std::string>{{"DATABASE_URL", "sqlite:" + database_}}, binary_);
    ASSERT_TRUE(server_->wait_until_listening(port_)) << server_->stderr_text();

    add_group_session(database_, kSession, "Admin");  // an installation administrator
  }

  // Whatever runs this test's copy of the program ends with the test, a restarted server included.
  void TearDown() override {
    if (server_) server_->stop();
    for (pid_t pid : processes_of(binary_)) {
      ::kill(pid, SIGTERM);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!has_ended(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!has_ended(pid)) ::kill(pid, SIGKILL);
    }
  }

  RawResponse send(std::string_view method, std::string_view target, std::string_view body = "") {
    RawClient client(port_, std::chrono::seconds(60));
    std::string head =
        fmt::format("{} {} HTTP/1.1\r\nHost: localhost\r\nx-session-id: {}\r\n", method, target, kSession);
    if (!body.empty()) head += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n", body.size());
    client.send(head + "\r\n" + std::string(body));
    return client.read_response().value_or(RawResponse{});
  }

  std::string config_env() const { return read_file(dir_ / "bin" / "config.env"); }

  TempDir dir_;
  std::uint16_t port_ = 0;
  fs::path binary_;
  std::string database_;
  std::optional<ServerProcess> server_;
};

TEST_F(SettingsEndToEnd, SavingBrowserPathRewritesItsLineInConfigEnvBesideTheProgram) {
  auto saved = send("POST", "/api/v1/settings", R"({"key":"browser_path","value":"/usr/bin/chromium"})");
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body, R"({"status":"saved","key":"browser_path"})");
  EXPECT_EQ(config_env(), fmt::format("PORT={}\r\nbrowser_path=/usr/bin/chromium", port_));

  // A line break would add a line of its own to the file: the row is saved, the file left alone.
  auto broken = send("POST", "/api/v1/settings", R"({"key":"browser_path","value":"/bin/x\nPORT=1"})");
  EXPECT_EQ(broken.status, 200);
  EXPECT_EQ(config_env(), fmt::format("PORT={}\r\nbrowser_path=/usr/bin/chromium", port_));
  auto row = send("GET", "/api/v1/settings/get?key=browser_path");
  EXPECT_EQ(row.body, R"({"key":"browser_path","value":"/bin/x\nPORT=1"})");
  const std::string log = server_->stdout_text() + server_->stderr_text();
  EXPECT_NE(log.find("Could not sync browser_path to config.env: "), std::string::npos) << log;

  // Other keys leave the file alone.
  EXPECT_EQ(send("POST", "/api/v1/settings", R"({"key":"ocr_binary_path","value":"y"})").status, 200);
  EXPECT_EQ(config_env(), fmt::format("PORT={}\r\nbrowser_path=/usr/bin/chromium", port_));
}

TEST_F(SettingsEndToEnd, ARestartEndsTheProcessWithZeroAndTheProgramAnswersAgainOnItsPort) {
  auto answer = send("POST", "/api/v1/settings/restart");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kRestartAnswer);
  const auto answered = std::chrono::steady_clock::now();
  EXPECT_EQ(server_->wait_for_exit(std::chrono::seconds(30)), 0);
  const std::string log = server_->stdout_text() + server_->stderr_text();
  EXPECT_NE(log.find("restart_app: admin requested process restart"), std::string::npos) << log;
  EXPECT_NE(log.find("restart helper spawned via setsid"), std::string::npos) << log;
  EXPECT_NE(log.find("restart_app: exiting now"), std::string::npos) << log;

  // The new process: the same program without arguments, answering on the same port. The helper
  // waits 2.5 s; the limit here is generous for a loaded machine.
  RawResponse version;
  auto deadline = answered + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    version = send("GET", "/api/v1/settings/version");
    if (version.status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto back_after = std::chrono::steady_clock::now() - answered;
  EXPECT_EQ(version.status, 200);
  EXPECT_EQ(version.body, R"({"current":"0.94.0"})");
  EXPECT_GE(back_after, std::chrono::milliseconds(2500));
  auto respawned = processes_of(binary_);
  ASSERT_EQ(respawned.size(), 1u);
  EXPECT_EQ(read_file(fmt::format("/proc/{}/cmdline", respawned[0])), binary_.string() + '\0');
  // Its standard streams are on /dev/null, and it holds none of the old server's files.
  for (int fd : {0, 1, 2}) {
    EXPECT_EQ(fs::read_symlink(fmt::format("/proc/{}/fd/{}", respawned[0], fd)), "/dev/null") << fd;
  }
  for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", respawned[0]))) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(fd.path(), ec);
    EXPECT_NE(target, dir_ / "stdout.txt");
    EXPECT_NE(target, dir_ / "stderr.txt");
  }
  // The session of the old process still holds: same database.
  EXPECT_EQ(send("GET", "/api/v1/settings/get?key=country_code").body, R"({"key":"country_code","value":"NL"})");
}

}  // namespace
}  // namespace mendavor::testing
