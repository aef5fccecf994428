// The systemd layer of the service mode: unit file, systemctl calls (no shell: the program and
// its arguments go straight to exec), the start check and sd_notify's datagram protocol.
#include "systemd_service.h"

#include "log.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

extern char** environ;

namespace pirvo {
namespace {

constexpr std::string_view kUnitDescription =
    "Pirvo OCR-service: HTTP-service voor tekstherkenning van bonnetjes en facturen, gebruikt door Mendavor";

std::string errno_text(int error) {
  return std::strerror(error);
}

std::expected<void, RunError> require_root() {
  if (::geteuid() == 0) return {};
  return std::unexpected(RunError{"open SCM (admin rights nodig)", {"managing systemd units needs root rights"}});
}

// Runs systemctl with `args` and waits for it; its output goes to ours.
std::expected<void, std::string> run_systemctl(const std::vector<std::string>& args) {
  const std::string program = systemctl_program();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string command = program;
  for (const std::string& arg : args) command += " " + arg;
  std::cout << std::flush;
  pid_t pid = 0;
  if (int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); error != 0)
    return std::unexpected(fmt::format("{}: {}", command, errno_text(error)));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(fmt::format("{}: {}", command, errno_text(errno)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status))
    return std::unexpected(fmt::format("{} ended with exit code {}", command, WEXITSTATUS(status)));
  return std::unexpected(fmt::format("{} ended by signal {}", command, WTERMSIG(status)));
}

// Creates the unit file; an existing file (or link) of that name is left alone and refused.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int error = errno;
    return std::unexpected(fmt::format("{}: {}", path.string(), errno_text(error)));
  }
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(fmt::format("{}: {}", path.string(), errno_text(error)));
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int error = errno;
    ::unlink(path.c_str());
    return std::unexpected(fmt::format("{}: {}", path.string(), errno_text(error)));
  }
  return {};
}

}  // namespace

std::filesystem::path systemd_unit_dir() {
  const char* dir = std::getenv("PIRVO_SYSTEMD_DIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path("/etc/systemd/system");
}

std::string systemctl_program() {
  const char* program = std::getenv("PIRVO_SYSTEMCTL");
  return program != nullptr && *program != '\0' ? std::string(program) : std::string("systemctl");
}

std::string quote_exec_word(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '%' || c == '$') {
      out.push_back(c);
      out.push_back(c);
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string unit_file_text(const std::filesystem::path& exe) {
  return fmt::format(
      "[Unit]\n"
      "Description={}\n"
      "\n"
      "[Service]\n"
      "Type=notify\n"
      "ExecStart={} --run-as-service\n"
      "EnvironmentFile=-/etc/default/pirvo\n"
      "DynamicUser=yes\n"
      "NoNewPrivileges=yes\n"
      "ProtectSystem=strict\n"
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n",
      kUnitDescription, quote_exec_word(exe.string()));
}

std::expected<void, RunError> install_service() {
  if (auto root = require_root(); !root) return root;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(RunError{"determine the path of the running executable", {ec.message()}});
  const std::filesystem::path unit = systemd_unit_dir() / kUnitName;
  if (auto written = write_new_file(unit, unit_file_text(exe)); !written)
    return std::unexpected(RunError{"create service", {written.error()}});
  // From here on a failure keeps the unit: the operator sees it and can start it by hand.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"daemon-reload"}, {"enable", "--now", std::string(kUnitName)}}) {
    if (auto done = run_systemctl(args); !done) return std::unexpected(RunError{"start", {done.error()}});
  }
  std::cout << fmt::format("Service '{}' geregistreerd en gestart.\n", kServiceName) << std::flush;
  return {};
}

std::expected<void, RunError> uninstall_service() {
  if (auto root = require_root(); !root) return root;
  const std::filesystem::path unit = systemd_unit_dir() / kUnitName;
  struct stat info {};
  if (::lstat(unit.c_str(), &info) != 0) {
    const int error = errno;
    return std::unexpected(RunError{fmt::format("open service '{}'", kServiceName),
                                    {fmt::format("{}: {}", unit.string(), errno_text(error))}});
  }
  (void)run_systemctl({"stop", std::string(kUnitName)});  // a stopped service is no obstacle
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (auto disabled = run_systemctl({"disable", std::string(kUnitName)}); !disabled)
    return std::unexpected(RunError{"delete", {disabled.error()}});
  if (::unlink(unit.c_str()) != 0) {
    const int error = errno;
    return std::unexpected(RunError{"delete", {fmt::format("{}: {}", unit.string(), errno_text(error))}});
  }
  std::cout << fmt::format("Service '{}' verwijderd.\n", kServiceName) << std::flush;
  return {};
}

std::expected<void, RunError> check_started_by_systemd() {
  const char* invocation = std::getenv("INVOCATION_ID");
  if (invocation != nullptr && *invocation != '\0') return {};
  return std::unexpected(
      RunError{"start the service dispatcher",
               {"not started by systemd (INVOCATION_ID is not set); run without arguments for the console mode"}});
}

void notify_systemd(std::string_view state) {
  const char* socket_path = std::getenv("NOTIFY_SOCKET");
  if (socket_path == nullptr) return;
  std::string_view path(socket_path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() < 2 || path.size() >= sizeof address.sun_path || (path[0] != '/' && path[0] != '@')) {
    log_at(kTargetService, LogLevel::debug, "NOTIFY_SOCKET is not a socket path: {}", path);
    return;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path[0] == '@') address.sun_path[0] = '\0';  // an abstract socket name
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length) < 0)
    log_at(kTargetService, LogLevel::debug, "notify {} failed: {}", state, errno_text(errno));
  ::close(fd);
}

}  // namespace pirvo
