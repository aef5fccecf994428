// Starts tests/mail/smtp_sink.py (aiosmtpd) on a free loopback port for one test and stops it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mendavor::testing {

struct ReceivedAttachment {
  std::string file_name, content_type, bytes;
};

struct ReceivedMail {
  std::string raw, envelope_from, envelope_to, login, subject, from, to, content_type, body;
  std::vector<ReceivedAttachment> attachments;  // of a multipart message, in order
};

class SmtpSink {
 public:
  // The interpreter that has Debian's python3-aiosmtpd.
  static constexpr const char* kPython = "/usr/bin/python3";

  static bool available() {
    return std::system((std::string(kPython) + " -c 'import aiosmtpd' >/dev/null 2>&1").c_str()) == 0;
  }

  // Starts the sink writing into `folder`; with `user` and `password` it asks for that login.
  void start(const std::filesystem::path& folder, std::optional<std::pair<std::string, std::string>> login = {}) {
    folder_ = folder;
    std::filesystem::create_directories(folder_);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string log = (folder_ / "sink.log").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string script = std::string(MENDAVOR_SOURCE_DIR) + "/tests/mail/smtp_sink.py";
    std::string folder_text = folder_.string();
    std::vector<std::string> args = {kPython, script, folder_text};
    if (login) {
      args.push_back(login->first);
      args.push_back(login->second);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(rc, 0) << "cannot start " << kPython;

    // The first line is the port; allow a slow machine plenty of time to import the module.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[64];
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ASSERT_NE(line.find('\n'), std::string::npos) << "the SMTP sink did not start: " << read(folder_ / "sink.log");
    port_ = std::stoi(line);
  }

  ~SmtpSink() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  int port() const { return port_; }

  // The SMTP settings rows (key, value) of company `default` that send mail here, without TLS.
  std::vector<std::pair<std::string, std::string>> smtp_settings() const {
    return {{"smtp_host", "127.0.0.1"}, {"smtp_port", std::to_string(port_)}, {"smtp_tls", "none"}};
  }

  // The messages received so far, in arrival order.
  std::vector<ReceivedMail> received() const {
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.is_directory() && entry.path().extension().empty()) folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    std::vector<ReceivedMail> mails;
    for (const auto& f : folders) {
      ReceivedMail mail{read(f / "raw.eml"),         read(f / "envelope_from.txt"),
                        read(f / "envelope_to.txt"), read(f / "login.txt"),
                        read(f / "subject.txt"),     read(f / "from.txt"),
                        read(f / "to.txt"),          read(f / "content_type.txt"),
                        read(f / "body.txt"),        {}};
      for (int n = 1; std::filesystem::exists(f / ("attachment_" + std::to_string(n) + ".bin")); ++n) {
        const std::string stem = "attachment_" + std::to_string(n);
        mail.attachments.push_back({read(f / (stem + ".name")), read(f / (stem + ".type")), read(f / (stem + ".bin"))});
      }
      mails.push_back(std::move(mail));
    }
    return mails;
  }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace mendavor::testing
