// Test support for the OCR service: process control, HTTP over loopback and fixture images.
#include "http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace pirvo_test {

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns in the parent right after the fork; the caller has to reap the pid with waitpid. Both
// output files are truncated, so what they hold belongs to this run alone.
int spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::filesystem::path& out,
          const std::filesystem::path& err, int as_uid = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the change of user below, so the files are created with the test's own rights
    // even where as_uid could not write to the folder.
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::setenv("NO_COLOR", "1", 1);
    ::unsetenv("PIRVO_MODELS_DIR");
    ::unsetenv("PIRVO_BIND_ADDR");
    ::unsetenv("PIRVO_MAX_UPLOAD_BYTES");
    ::unsetenv("PIRVO_LOG");
    ::unsetenv("PIRVO_READ_TIMEOUT_SECS");
    ::unsetenv("PIRVO_SYSTEMD_DIR");
    ::unsetenv("PIRVO_SYSTEMCTL");
    ::unsetenv("INVOCATION_ID");
    ::unsetenv("NOTIFY_SOCKET");
    // Groups go first and the user last: once the process has given up root it may no longer
    // change its groups. Status 126 marks a failure here, 127 a failed exec.
    if (as_uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(as_uid)) != 0 ||
                        ::setuid(static_cast<uid_t>(as_uid)) != 0))
      ::_exit(126);
    // Set after the removals above, so a test can give any of those variables its own value.
    // putenv keeps the pointer instead of copying; env stays alive in the child until execv
    // replaces the process.
    for (const std::string& item : env) ::putenv(const_cast<char*>(item.c_str()));
    std::vector<char*> argv;
    std::string binary = PIRVO_SERVER_BINARY;
    argv.push_back(binary.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Blocks without a time limit and reaps the process. A normal exit with 3 gives 3; death by a
// signal gives -1.
int wait_exit(int pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Binding with port 0, left by the zeroed address, lets the kernel pick a free port, which
// getsockname then reads back in network byte order.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The reply is read until the server closes the connection, which the Connection: close header
// asks for; Content-Length is not consulted and the body is kept as it arrived.
Reply http_request(int port, const std::string& method, const std::string& target, const std::string& content_type,
                   const std::string& body) {
  Reply reply;
  int fd = connect_loopback(port);
  if (fd < 0) return reply;
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!content_type.empty()) request += "Content-Type: " + content_type + "\r\n";
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return; a SIGPIPE would end the test process.
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer and close before the whole body is sent
    sent += static_cast<size_t>(n);
  }
  std::string raw;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  size_t head_end = raw.find("\r\n\r\n");
  // The shortest usable start is "HTTP/1.1 200": 9 characters up to the code and 3 digits, 12 in
  // all. Less than that, or a head without its blank line, leaves status 0.
  if (raw.size() < 12 || head_end == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  std::istringstream head(raw.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = line.substr(colon + 2);
  }
  reply.body = raw.substr(head_end + 4);
  return reply;
}

// The line break after each part's data belongs to the next delimiter, so the data itself arrives
// unchanged. Nothing is escaped: the boundary must not occur in the data, nor a quote in a name.
std::string multipart_body(const std::string& boundary, const std::vector<Part>& parts) {
  std::string body;
  for (const Part& part : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.filename) body += "; filename=\"" + *part.filename + "\"";
    body += "\r\nContent-Type: application/octet-stream\r\n\r\n" + part.data + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

Reply post_parts(int port, const std::string& target, const std::vector<Part>& parts) {
  return http_request(port, "POST", target, "multipart/form-data; boundary=XbOuNdArY",
                      multipart_body("XbOuNdArY", parts));
}

std::string text_png(const std::vector<std::string>& lines) {
  // About 40 px capital height; the serif Hershey face, whose "3" is not read as a "5".
  const int font = cv::FONT_HERSHEY_COMPLEX;
  const double scale = 1.8;
  const int thickness = 2;
  int width = 0;
  for (const std::string& text : lines) {
    int baseline = 0;
    width = std::max(width, cv::getTextSize(text, font, scale, thickness, &baseline).width);
  }
  const int line_height = 80;
  // Two lines give a height of 2 * 80 + 60 = 220 with baselines at 70 and 150; the 80 extra
  // columns are 40 of margin on either side.
  cv::Mat image(static_cast<int>(lines.size()) * line_height + 60, width + 80, CV_8UC3, cv::Scalar(255, 255, 255));
  for (size_t i = 0; i < lines.size(); ++i)
    cv::putText(image, lines[i], cv::Point(40, 70 + static_cast<int>(i) * line_height), font, scale,
                cv::Scalar(0, 0, 0), thickness, cv::LINE_AA);
  std::vector<unsigned char> png;
  cv::imencode(".png", image, png);
  return std::string(png.begin(), png.end());
}

TempDir::TempDir() {
  std::random_device random;
  path =
      std::filesystem::temp_directory_path() / ("pirvo_test_" + std::to_string(random()) + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
}
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void link_models(const std::filesystem::path& dir) {
  std::filesystem::create_symlink(std::filesystem::path(PIRVO_TESSDATA_DIR) / "eng.traineddata",
                                  dir / "text-detection.traineddata");
  std::filesystem::create_symlink(std::filesystem::path(PIRVO_TESSDATA_DIR) / "nld.traineddata",
                                  dir / "text-recognition.traineddata");
}

RunResult run_binary(const std::vector<std::string>& args, const std::vector<std::string>& env, int as_uid) {
  TempDir dir;
  int pid = spawn(args, env, dir.path / "out", dir.path / "err", as_uid);
  RunResult result;
  // Waiting comes before reading, so both files are complete; they are copied into the result
  // before dir removes them.
  result.exit_code = wait_exit(pid);
  result.out = read_file(dir.path / "out");
  result.err = read_file(dir.path / "err");
  return result;
}

ServerProcess::ServerProcess(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  // The free port is only free when it is looked up: a process of a test running beside this one
  // may take it before the service binds it. A start that ends on a taken port is tried again on
  // another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Another cause of failure is not retried and leaves running() false. Every start truncates
    // the logs, so an earlier attempt's message does not count.
    if (start(env, args) || !log_mentions("in use")) return;
  }
}

bool ServerProcess::start(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  port_ = free_port();
  std::vector<std::string> all = env;
  // Added last, so it wins over a PIRVO_BIND_ADDR in env and the service is told to listen where
  // port() says.
  all.push_back("PIRVO_BIND_ADDR=127.0.0.1:" + std::to_string(port_));
  pid_ = spawn(args, all, dir_.path / "out", dir_.path / "err");
  for (int i = 0; i < 600; ++i) {  // up to a minute on a loaded machine
    int fd = connect_loopback(port_);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process has been reaped and its pid may be reused, so -1 keeps stop and the destructor
      // from signalling a stranger.
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;  // still starting after a minute: the test's own checks say what is wrong
}

bool ServerProcess::log_mentions(std::string_view text) const {
  return log().find(text) != std::string::npos || read_file(dir_.path / "err").find(text) != std::string::npos;
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop(SIGTERM);
}

// Waits without limit after the signal. -1 also stands for no running process, so a second call
// returns it and sends nothing.
int ServerProcess::stop(int signal_number) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal_number);
  int code = wait_exit(pid_);
  pid_ = -1;
  return code;
}

int ServerProcess::wait_for_exit() {
  if (pid_ <= 0) return -1;
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // pid_ stays set after the timeout, so the destructor still stops the process.
  return -1;
}

// Only direct children count, and zombies do not. The numeric sort makes two snapshots comparable
// with ==.
std::vector<int> ServerProcess::children() const {
  std::vector<int> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...": the name may hold spaces, so read after its closing parenthesis.
    std::string stat;
    try {
      stat = read_file(entry.path() / "stat");
    } catch (const std::exception&) {
      continue;  // the process ended while it was read
    }
    // The last parenthesis, because the name may hold one itself: in "12 (a) b) S 7" the fields
    // begin after the second.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    if (fields >> state >> parent && parent == pid_ && state != "Z") pids.push_back(std::stoi(name));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::string ServerProcess::log() const {
  return read_file(dir_.path / "out");
}

}  // namespace pirvo_test
