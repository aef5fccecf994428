// Starts the real mendavor binary in a folder of its own, with an environment of the test's
// choosing, and stops it again.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http/raw_client.h"
#include "support/free_port.h"

namespace mendavor::testing {

class ServerProcess {
 public:
  // Starts `binary` (MENDAVOR_BINARY unless given) with `arguments` in `folder` with exactly
  // `environment` (plus PATH); its standard output and error go to folder/stdout.txt and
  // folder/stderr.txt.
  ServerProcess(std::filesystem::path folder, std::map<std::string, std::string> environment,
                const std::filesystem::path& binary = MENDAVOR_BINARY, std::vector<std::string> arguments = {})
      : folder_(std::move(folder)) {
    const std::string program = binary.string();
    environment.emplace("PATH", "/usr/bin:/bin");
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string out = (folder_ / "stdout.txt").string();
    std::string err = (folder_ / "stderr.txt").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(127);
      int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out_fd, 1);
      ::dup2(err_fd, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~ServerProcess() { stop(); }

  // Waits until the server answers on `port` or the process ends; true when it answers.
  bool wait_until_listening(std::uint16_t port, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (exited()) return false;
      RawClient probe(port, std::chrono::milliseconds(500));
      if (probe.connected()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Waits for the process to end by itself; its exit status, or -1 when it had to be killed.
  int wait_for_exit(std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (exited()) return status_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return -1;
  }

  // SIGTERM, then the exit status (SIGKILL after a grace period).
  int stop() {
    if (pid_ <= 0 || exited()) return status_;
    ::kill(pid_, SIGTERM);
    if (wait_for_exit(std::chrono::seconds(10)) == -1 && !exited()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return status_;
  }

  // The process id while it runs (-1 once it has ended).
  pid_t pid() const { return pid_; }

  std::string stderr_text() const { return read(folder_ / "stderr.txt"); }
  std::string stdout_text() const { return read(folder_ / "stdout.txt"); }

 private:
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return true;
    }
    return false;
  }
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace mendavor::testing
