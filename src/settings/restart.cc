// The Linux restart helper: fork twice, detach, wait, exec.
#include "settings/restart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "core/log.h"
#include "settings/config_env_sync.h"

extern char** environ;

namespace mendavor::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDeletedMarker = " (deleted)";
constexpr timespec kHelperWait = {2, 500'000'000};
constexpr std::chrono::milliseconds kExitDelay{500};

// Every descriptor from 3 up, so that the new server inherits nothing of this one.
void close_inherited_descriptors() {
  if (::close_range(3, ~0U, 0) == 0) return;
  for (int fd = 3; fd < 65536; ++fd) ::close(fd);
}

// The grandchild. Only async-signal-safe calls: the server's other threads are gone here, and
// whatever lock they held stays held.
[[noreturn]] void run_helper(char* const argv[]) {
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
  }
  close_inherited_descriptors();
  // A fresh start: no blocked signals, no signal left ignored.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);

  timespec left = kHelperWait;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  ::execve(argv[0], argv, environ);
  ::_exit(127);
}

}  // namespace

fs::path restart_target(const fs::path& link_target) {
  std::string text = link_target.string();
  if (!text.ends_with(kDeletedMarker)) return link_target;
  fs::path replaced = text.substr(0, text.size() - kDeletedMarker.size());
  std::error_code ec;
  return fs::exists(replaced, ec) ? replaced : link_target;
}

void spawn_restart_helper(const fs::path& executable) {
  // Everything the children use is made before the fork.
  std::string path = executable.string();
  char* const argv[] = {path.data(), nullptr};

  pid_t detacher = ::fork();
  if (detacher < 0) {
    log::warn("restart helper spawn failed: {}", std::strerror(errno));
    return;
  }
  if (detacher == 0) {
    // A session of its own, then the helper as its child; this process ends at once, so the
    // helper belongs to no one the server waits for.
    ::setsid();
    pid_t helper = ::fork();
    if (helper == 0) run_helper(argv);
    ::_exit(helper < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(detacher, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    log::warn("restart helper spawn failed: {}", "the helper process could not be started");
    return;
  }
  log::info("restart helper spawned via setsid ({})", path);
}

void restart_in_background() {
  std::optional<fs::path> executable;
  if (auto link = running_executable()) executable = restart_target(*link);
  std::thread([executable] {
    if (executable) spawn_restart_helper(*executable);
    std::this_thread::sleep_for(kExitDelay);
    log::info("restart_app: exiting now");
    std::_Exit(0);
  }).detach();
}

}  // namespace mendavor::settings
