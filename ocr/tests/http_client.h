// Test support: the real pirvo_server binary on a free loopback port, a small HTTP/1.1 client,
// multipart bodies and fixture images drawn in the test.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pirvo_test {

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

struct Part {
  std::string name;
  std::string data;
  std::optional<std::string> filename = "upload.png";  // nothing: no filename parameter
};

int free_port();
// One request on a fresh connection ("Connection: close"); status 0 when the exchange failed.
Reply http_request(int port, const std::string& method, const std::string& target, const std::string& content_type = "",
                   const std::string& body = "");
std::string multipart_body(const std::string& boundary, const std::vector<Part>& parts);
// POSTs the parts as multipart/form-data with boundary "XbOuNdArY".
Reply post_parts(int port, const std::string& target, const std::vector<Part>& parts);

// A PNG with the given lines drawn in black on white, about 45 px high per line.
std::string text_png(const std::vector<std::string>& lines);

// A fresh temporary folder, removed by the destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
};
// Links the Debian traineddata files into `dir` under the service's model names.
void link_models(const std::filesystem::path& dir);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs the binary to its end with extra environment variables ("NAME=value"); as the user and
// group `as_uid` when it is not negative (the test must run as root for that).
RunResult run_binary(const std::vector<std::string>& args, const std::vector<std::string>& env, int as_uid = -1);

// The connected socket of a fresh loopback connection, or -1.
int connect_loopback(int port);

// The service started in the console mode; stopped with SIGTERM by the destructor.
class ServerProcess {
 public:
  // Starts with PIRVO_BIND_ADDR on a free port plus `env`, and the arguments `args`; waits until
  // the port accepts.
  explicit ServerProcess(const std::vector<std::string>& env, const std::vector<std::string>& args = {});
  ~ServerProcess();
  int port() const { return port_; }
  bool running() const { return pid_ > 0; }
  // The process ids of its children (the OCR workers), read from /proc.
  std::vector<int> children() const;
  // Sends the signal and waits; the exit code (-1 when it did not end normally).
  int stop(int signal_number);
  std::string log() const;  // standard output so far
  // Waits (up to a minute) until the process ends by itself; its exit code, -1 if it did not.
  int wait_for_exit();

 private:
  // One start on a port looked up now; false when the process ended before the port accepted.
  bool start(const std::vector<std::string>& env, const std::vector<std::string>& args);
  bool log_mentions(std::string_view text) const;

  int pid_ = -1;
  int port_ = 0;
  TempDir dir_;
};

}  // namespace pirvo_test
