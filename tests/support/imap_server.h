// A real IMAP server for one test: Debian's dovecot, started as a child process on a free loopback
// port with a temporary configuration, one passwd-file user with a Maildir, and a certificate for
// "localhost" and 127.0.0.1 from a test CA made with the openssl program. SSL_CERT_FILE points at
// that CA while the server lives, so the client's default trust store is the test CA only.
//
//   if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd is not installed";
//   ImapServer imap;
//   imap.start(dir / "imap");
//   imap.deliver("mail-1", raw_message);   // a file in Maildir/new: an unseen mail
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/free_port.h"

extern char** environ;

namespace mendavor::testing {

class ImapServer {
 public:
  static constexpr const char* kDovecot = "/usr/sbin/dovecot";
  static constexpr const char* kUser = "bonnen";
  static constexpr const char* kPassword = "geheim wachtwoord";

  static bool available() {
    return std::filesystem::exists(kDovecot) && std::filesystem::exists("/usr/lib/dovecot/imap") &&
           std::system("command -v openssl >/dev/null 2>&1") == 0;
  }

  void start(const std::filesystem::path& folder) {
    folder_ = folder;
    std::filesystem::create_directories(folder_ / "run");
    std::filesystem::create_directories(maildir() / "new");
    std::filesystem::create_directories(maildir() / "cur");
    std::filesystem::create_directories(maildir() / "tmp");
    make_certificates();
    if (::testing::Test::HasFatalFailure()) return;

    // As root, mail is read as the dovecot user (dovecot never serves mail as uid 0); otherwise
    // everything runs as the test's own user.
    std::string user_lines;
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (uid == 0) {
      const passwd* entry = ::getpwnam("dovecot");
      ASSERT_NE(entry, nullptr) << "no dovecot user";
      uid = entry->pw_uid;
      gid = entry->pw_gid;
    } else {
      const passwd* self = ::getpwuid(uid);
      ASSERT_NE(self, nullptr);
      user_lines = "default_internal_user = " + std::string(self->pw_name) + "\n" +
                   "default_login_user = " + std::string(self->pw_name) + "\n";
    }
    uid_ = uid;
    gid_ = gid;
    chown_tree(folder_ / "home");

    port_ = free_port();
    write(folder_ / "passwd", std::string(kUser) + ":{PLAIN}" + kPassword + "\n");
    write(folder_ / "dovecot.conf",
          "base_dir = " + (folder_ / "run").string() + "\n" + "state_dir = " + (folder_ / "run").string() + "\n" +
              "log_path = " + (folder_ / "dovecot.log").string() + "\n" +
              "protocols = imap\n"
              "listen = 127.0.0.1\n"
              "ssl = required\n"
              "ssl_cert = <" +
              (folder_ / "server.crt").string() + "\n" + "ssl_key = <" + (folder_ / "server.key").string() + "\n" +
              "disable_plaintext_auth = yes\n"
              "auth_mechanisms = plain login\n"
              "first_valid_uid = 1\n" +
              user_lines + "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + (folder_ / "passwd").string() +
              "\n}\n" + "userdb {\n  driver = static\n  args = uid=" + std::to_string(uid) +
              " gid=" + std::to_string(gid) + " home=" + (folder_ / "home" / "%u").string() + "\n}\n" +
              "mail_location = maildir:~/Maildir\n"
              "service imap-login {\n  chroot =\n  inet_listener imap {\n    port = 0\n  }\n"
              "  inet_listener imaps {\n    port = " +
              std::to_string(port_) +
              "\n    ssl = yes\n  }\n}\n"
              "service anvil {\n  chroot =\n}\n");

    open_path_for_others();
    std::string config = (folder_ / "dovecot.conf").string();
    std::vector<std::string> args = {kDovecot, "-F", "-c", config};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, kDovecot, nullptr, nullptr, argv.data(), environ), 0);

    // Ready once the TLS port takes connections.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts_connections()) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        FAIL() << "dovecot stopped: " << read(folder_ / "dovecot.log");
      }
      if (std::chrono::steady_clock::now() > deadline)
        FAIL() << "dovecot did not start: " << read(folder_ / "dovecot.log");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::setenv("SSL_CERT_FILE", (folder_ / "ca.crt").c_str(), 1);
  }

  ~ImapServer() {
    ::unsetenv("SSL_CERT_FILE");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  int port() const { return port_; }
  std::filesystem::path maildir() const { return folder_ / "home" / kUser / "Maildir"; }

  // Places `raw` as an unseen mail (a file in Maildir/new).
  void deliver(const std::string& name, const std::string& raw) {
    auto path = maildir() / "new" / (name + ".mendavor");
    write(path, raw);
    chown_tree(folder_ / "home");
  }

  // The names (as delivered) of the mails without the \Seen flag, and of those with it.
  std::vector<std::string> unseen() const { return mails(false); }
  std::vector<std::string> seen() const { return mails(true); }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::vector<std::string> mails(bool want_seen) const {
    std::vector<std::string> names;
    for (std::string_view sub : {"new", "cur"}) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(maildir() / sub, ec)) {
        std::string file = entry.path().filename().string();
        std::size_t info = file.find(":2,");
        bool seen = info != std::string::npos && file.find('S', info) != std::string::npos;
        if (seen == want_seen) names.push_back(file.substr(0, file.find(".mendavor")));
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }

  // dovecot's auth and mail processes run as other users: they must pass through the test's
  // private temporary folders (search permission only) to reach the passwd file and the homes.
  void open_path_for_others() const {
    if (::getuid() != 0) return;
    const auto temp = std::filesystem::temp_directory_path();
    for (auto p = folder_; p.has_parent_path() && p != temp && p != p.parent_path(); p = p.parent_path()) {
      std::error_code ec;
      std::filesystem::permissions(p, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                   std::filesystem::perm_options::add, ec);
    }
    std::error_code ec;
    std::filesystem::permissions(folder_ / "passwd", std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add, ec);
  }

  void chown_tree(const std::filesystem::path& root) const {
    if (::getuid() != 0) return;
    std::error_code ec;
    [[maybe_unused]] int ignored = ::chown(root.c_str(), uid_, gid_);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
      ignored = ::chown(entry.path().c_str(), uid_, gid_);
    }
  }

  void make_certificates() {
    std::string dir = folder_.string();
    std::string script =
        "cd '" + dir +
        "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Mendavor Test CA' "
        "-keyout ca.key -out ca.crt && "
        "openssl req -newkey rsa:2048 -nodes -subj '/CN=localhost' -keyout server.key -out server.csr && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile server.ext -out server.crt";
    ASSERT_EQ(std::system(("(" + script + ") >'" + dir + "/openssl.log' 2>&1").c_str()), 0)
        << read(folder_ / "openssl.log");
  }

  bool accepts_connections() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace mendavor::testing
