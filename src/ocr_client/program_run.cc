// run_program on posix_spawn: two pipes, a poll loop with a deadline, SIGKILL at the limit.
#include "ocr_client/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

// Runs an outside program and collects what it prints. run_program checks the name, gives the
// child its three standard streams through spawn actions, then reads both output pipes in one loop
// so that neither can fill up and stall the child. Once the pipes have closed or the deadline has
// passed, it reaps the child, killing it first if it is still running. One deadline covers both
// the reading and the waiting. Fd and SpawnActions release their resources on every early return.
extern char** environ;

namespace mendavor::ocr_client {
namespace {

using Clock = std::chrono::steady_clock;

std::string os_error(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

// Closes the descriptor it holds when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    // The old descriptor is closed first, and the source is then emptied so that only one object
    // closes the new one.
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void release() { fd_ = -1; }

 private:
  int fd_ = -1;
};

// Whether `program` may be started; the reason when not.
std::expected<bool, std::string> check_program(const std::string& program) {
  if (program.empty()) return std::unexpected("the program name is empty");
  if (program.find('/') == std::string::npos) return true;  // a bare name, looked up on PATH
  if (program.front() != '/') return std::unexpected("the program must be a bare name or an absolute path");
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return std::unexpected(os_error(errno));
  // stat follows symbolic links, so a link to a regular file passes. The type is tested as well
  // because a directory can also carry execute permission.
  if (!S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0) {
    return std::unexpected("the program is not an executable file");
  }
  // Also a success: the value only tells run_program to start the absolute path as it is, without
  // a PATH search.
  return false;
}

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// Reads what is there on `fd` into `into` (up to `cap` bytes in all); false at the end of the stream.
bool drain(int fd, std::string& into, std::size_t cap) {
  char buffer[8192];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  // Bytes past the cap are still read but dropped, so the child never blocks on a full pipe. With
  // a cap of 1048576 and 1048000 held, a read of 8192 keeps 576.
  std::size_t room = cap > into.size() ? cap - into.size() : 0;
  into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  return true;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // At most one second per wait, which also keeps the value within int; the caller's loop polls
  // again until the deadline.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// A sealed in-memory file holding `bytes`, read from its start; -1 (errno set) when it cannot be made.
int memory_file(std::string_view bytes) {
  Fd fd(::memfd_create("program-input", MFD_CLOEXEC));
  if (fd.get() < 0) return -1;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The child's duplicate shares this file offset, so without the rewind it would start at the end
  // and read nothing.
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return -1;
  int raw = fd.get();
  fd.release();
  return raw;
}

}  // namespace

std::expected<ProgramRun, std::string> run_program(const std::string& program, const std::vector<std::string>& args,
                                                   std::chrono::milliseconds time_limit, std::string_view input,
                                                   std::size_t max_output) {
  auto by_path = check_program(program);
  if (!by_path) return std::unexpected(std::move(by_path).error());

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  Fd out_read(out_pipe[0]);
  Fd out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  Fd err_read(err_pipe[0]);
  Fd err_write(err_pipe[1]);

  Fd input_file;
  if (!input.empty()) {
    input_file = Fd(memory_file(input));
    if (input_file.get() < 0) return std::unexpected(os_error(errno));
  }
  SpawnActions actions;
  const bool stdin_ready =
      actions.ok() && (input.empty() ? posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) == 0
                                     : posix_spawn_file_actions_adddup2(actions.get(), input_file.get(), 0) == 0);
  // The pipe ends are close-on-exec, but the duplicates made here are not, so the child keeps just
  // the numbers it needs.
  if (!stdin_ready || posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), 1) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), 2) != 0) {
    return std::unexpected("cannot prepare the program's start");
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = *by_path ? posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  // The spawn functions return the error code instead of setting errno.
  if (rc != 0) return std::unexpected(os_error(rc));
  // While the parent holds a write end, the pipe never reports its end, and the loop below would
  // run until the deadline.
  out_write.reset();
  err_write.reset();

  ProgramRun run;
  const auto deadline = Clock::now() + time_limit;
  bool out_open = true;
  bool err_open = true;
  while ((out_open || err_open) && Clock::now() < deadline) {
    // poll skips an entry whose descriptor is -1, so a finished stream does not wake the loop
    // again.
    pollfd fds[2] = {{out_open ? out_read.get() : -1, POLLIN, 0}, {err_open ? err_read.get() : -1, POLLIN, 0}};
    int ready = ::poll(fds, 2, remaining_ms(deadline));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    // Any event counts, not just POLLIN: a hang-up must reach read, whose 0 marks the stream
    // closed.
    if (fds[0].revents != 0) out_open = drain(out_read.get(), run.out, max_output);
    if (fds[1].revents != 0) err_open = drain(err_read.get(), run.err, kMaxCapturedBytes);
  }

  int status = 0;
  while (true) {
    // Tried before the deadline check, so a program that has already ended keeps its own exit
    // status, even when a process it started held the pipes open until the limit.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      run.timed_out = true;
      ::kill(pid, SIGKILL);
      // Waits for the killed child so that no zombie stays behind; the status then usually gives
      // signal 9.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::usleep(5000);  // the streams are closed; the program is about to end
  }
  if (WIFSIGNALED(status)) {
    run.signalled = true;
    run.code = WTERMSIG(status);
  } else {
    run.code = WEXITSTATUS(status);
  }
  return run;
}

std::string exit_status_text(const ProgramRun& run) {
  if (run.signalled) return fmt::format("signal: {}", run.code);
  return fmt::format("exit code: {}", run.code);
}

}  // namespace mendavor::ocr_client
