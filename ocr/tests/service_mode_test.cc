// The service modes of the real binary: the systemd unit written and removed through a stand-in
// systemctl in a temporary unit folder, the root check, and the run under systemd with its
// readiness messages and its stop on SIGTERM.
#include "http_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace pirvo_test {
namespace {

// The user id under which the binary is run for the root check when the tests themselves run as
// root.
constexpr int kNobody = 65534;

// Gives the whole file as bytes. A file that cannot be opened gives an empty string, which is why
// calls() is empty as long as systemctl has not been called.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A unit folder and a systemctl that notes its arguments and fails for a first argument that
// has a "fail-<argument>" file beside it.
class SystemdFixture : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so without root no test of this
  // fixture touches a unit.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a unit needs root";
    systemctl_ = tools_.path / "systemctl";
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // is run. It notes a call before it looks for the fail file, so a failing call is in the list
    // too.
    std::ofstream(systemctl_) << "#!/bin/sh\necho \"$*\" >> '" << calls_file().string() << "'\n"
                              << "if [ -e '" << tools_.path.string() << "/fail-'\"$1\" ]; then exit 3; fi\n";
    // A file made by ofstream has no execute right, and without it the binary could not start the
    // script.
    std::filesystem::permissions(systemctl_, std::filesystem::perms::owner_all);
  }
  std::vector<std::string> env() const {
    return {"PIRVO_SYSTEMD_DIR=" + units_.path.string(), "PIRVO_SYSTEMCTL=" + systemctl_.string()};
  }
  std::filesystem::path unit() const { return units_.path / "pirvo.service"; }
  std::filesystem::path calls_file() const { return tools_.path / "calls"; }
  std::string calls() const { return read_text(calls_file()); }
  // The file stays for the rest of the test. Only the first argument is looked at: after
  // fail("enable") the call "daemon-reload" still succeeds.
  void fail(const std::string& command) { std::ofstream(tools_.path / ("fail-" + command)).close(); }

  TempDir units_;
  TempDir tools_;
  std::filesystem::path systemctl_;
};

TEST_F(SystemdFixture, InstallWritesAndStartsTheUnitOnce) {
  RunResult installed = run_binary({"--install-service"}, env());
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed.out, "Service 'Pirvo' geregistreerd en gestart.\n");
  EXPECT_EQ(installed.err, "");
  // The unit is expected to name the binary by its resolved path, so a symlink in the build path
  // must not show up in ExecStart.
  const std::string exe = std::filesystem::canonical(PIRVO_SERVER_BINARY).string();
  const std::string expected =
      "[Unit]\n"
      "Description=Pirvo OCR-service: HTTP-service voor tekstherkenning van bonnetjes en facturen, gebruikt door "
      "Mendavor\n"
      "\n"
      "[Service]\n"
      "Type=notify\n"
      "ExecStart=\"" +
      exe +
      "\" --run-as-service\n"
      "EnvironmentFile=-/etc/default/pirvo\n"
      "DynamicUser=yes\n"
      "NoNewPrivileges=yes\n"
      "ProtectSystem=strict\n"
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n";
  // The whole text is compared, so a directive that is added, dropped or moved in the unit has to
  // be changed here as well.
  EXPECT_EQ(read_text(unit()), expected);
  EXPECT_EQ(calls(), "daemon-reload\nenable --now pirvo.service\n");

  // An existing unit is refused and left as it is; systemctl is not called again.
  std::ofstream(unit()) << "mine";
  RunResult again = run_binary({"--install-service"}, env());
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "Error: create service\n\nCaused by:\n    " + unit().string() + ": File exists\n");
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(read_text(unit()), "mine");
  EXPECT_EQ(calls(), "daemon-reload\nenable --now pirvo.service\n");
}

TEST_F(SystemdFixture, AFailedStartKeepsTheUnit) {
  fail("enable");
  RunResult installed = run_binary({"--install-service"}, env());
  // The 3 at the end of the message is the exit code of the script, passed on; the program itself
  // ends with 1.
  EXPECT_EQ(installed.exit_code, 1);
  EXPECT_EQ(installed.err, "Error: start\n\nCaused by:\n    " + systemctl_.string() +
                               " enable --now pirvo.service ended with exit code 3\n");
  EXPECT_EQ(installed.out, "");
  EXPECT_TRUE(std::filesystem::exists(unit()));

  // With the unit still there, the next install would stop at "File exists" and never reach
  // systemctl.
  std::filesystem::remove(unit());
  // A systemctl that does not exist already fails at daemon-reload, the first of the two calls, so
  // that is the command the error names.
  std::vector<std::string> missing = {"PIRVO_SYSTEMD_DIR=" + units_.path.string(), "PIRVO_SYSTEMCTL=/no/systemctl"};
  RunResult no_program = run_binary({"--install-service"}, missing);
  EXPECT_EQ(no_program.exit_code, 1);
  EXPECT_EQ(no_program.err, "Error: start\n\nCaused by:\n    /no/systemctl daemon-reload: No such file or directory\n");
  EXPECT_TRUE(std::filesystem::exists(unit()));
}

TEST_F(SystemdFixture, UninstallStopsDisablesAndRemoves) {
  RunResult none = run_binary({"--uninstall-service"}, env());
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err,
            "Error: open service 'Pirvo'\n\nCaused by:\n    " + unit().string() + ": No such file or directory\n");
  // A missing unit is noticed before systemctl is called at all.
  EXPECT_EQ(calls(), "");

  // A stop that fails (the service was not running) is no obstacle.
  std::ofstream(unit()) << "[Unit]\n";
  fail("stop");
  RunResult removed = run_binary({"--uninstall-service"}, env());
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(removed.out, "Service 'Pirvo' verwijderd.\n");
  EXPECT_FALSE(std::filesystem::exists(unit()));
  // The failed stop is in the list, and disable still came after it.
  EXPECT_EQ(calls(), "stop pirvo.service\ndisable pirvo.service\n");

  // The "fail-stop" file is still there, so now both calls fail. Only the failing disable ends the
  // removal, and the unit stays.
  std::ofstream(unit()) << "[Unit]\n";
  fail("disable");
  RunResult kept = run_binary({"--uninstall-service"}, env());
  EXPECT_EQ(kept.exit_code, 1);
  // Only the first line is compared, which names the step that failed and not its cause.
  EXPECT_EQ(kept.err.substr(0, kept.err.find('\n')), "Error: delete");
  EXPECT_TRUE(std::filesystem::exists(unit()));
}

TEST(ServiceModeTest, ManagingTheUnitNeedsRoot) {
  TempDir units;
  // /bin/true succeeds whatever its arguments, so a refusal can only come from the root check.
  const std::vector<std::string> env = {"PIRVO_SYSTEMD_DIR=" + units.path.string(), "PIRVO_SYSTEMCTL=/bin/true"};
  // Only root can take on another user id. A run without root meets the check under its own id.
  const int as_uid = ::geteuid() == 0 ? kNobody : -1;
  for (const char* mode : {"--install-service", "--uninstall-service"}) {
    RunResult refused = run_binary({mode}, env, as_uid);
    EXPECT_EQ(refused.exit_code, 1) << mode;
    EXPECT_EQ(refused.err,
              "Error: open SCM (admin rights nodig)\n\nCaused by:\n    managing systemd units needs "
              "root rights\n")
        << mode;
  }
  // The refused install wrote nothing, not even part of a unit.
  EXPECT_TRUE(std::filesystem::is_empty(units.path));
}

// A datagram socket standing in for systemd's notify socket.
class NotifySocket {
 public:
  // Binds on construction, so the object has to exist before the service that is to write to it
  // starts.
  explicit NotifySocket(const std::filesystem::path& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // null-terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Bounds receive() to a minute: a service that never reports gives a failed comparison and not
    // a test that hangs.
    timeval timeout{60, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~NotifySocket() { ::close(fd_); }
  // Takes one datagram per call, so two messages sent shortly after each other still come out
  // apart. A time-out or an error gives an empty string.
  std::string receive() {
    char buffer[256];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

TEST(ServiceModeTest, RunAsServiceNeedsSystemdAndStopsOnSigterm) {
  // No INVOCATION_ID is set here, unlike in the two runs below, and the run ends at the
  // dispatcher.
  RunResult from_shell = run_binary({"--run-as-service"}, {});
  EXPECT_EQ(from_shell.exit_code, 1);
  EXPECT_EQ(from_shell.err.substr(0, from_shell.err.find('\n')), "Error: start the service dispatcher");

  // A failed run is logged and ends with exit code 1, so systemd marks the unit failed.
  RunResult no_model = run_binary({"--run-as-service"}, {"INVOCATION_ID=0123", "PIRVO_MODELS_DIR=/none"});
  EXPECT_EQ(no_model.exit_code, 1);
  // In this mode the failure is a log line on standard output and standard error stays empty.
  EXPECT_NE(no_model.out.find("service-main mislukt: detection model not found: /none/text-detection.traineddata\n"),
            std::string::npos)
      << no_model.out;
  EXPECT_EQ(no_model.err, "");

  TempDir dir;
  link_models(dir.path);
  // The socket is bound before the service starts, so READY=1 has somewhere to go.
  NotifySocket notify(dir.path / "notify");
  ServerProcess service({"PIRVO_MODELS_DIR=" + dir.path.string(), "INVOCATION_ID=0123",
                         "NOTIFY_SOCKET=" + (dir.path / "notify").string()},
                        {"--run-as-service"});
  ASSERT_TRUE(service.running());
  EXPECT_EQ(notify.receive(), "READY=1");
  EXPECT_EQ(http_request(service.port(), "GET", "/v1/version").status, 200);
  EXPECT_EQ(service.stop(SIGTERM), 0);
  // The message is read after the process has ended: the datagram waits in the queue of the
  // socket, which this test holds open.
  EXPECT_EQ(notify.receive(), "STOPPING=1");
  // A stop in service mode has its own log line; the console run's line must not appear beside it.
  EXPECT_NE(service.log().find("service stop received"), std::string::npos) << service.log();
  EXPECT_EQ(service.log().find("shutdown signal received"), std::string::npos);
}

}  // namespace
}  // namespace pirvo_test
