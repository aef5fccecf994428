// The README's first session run as a reader pastes it: its shell block, with bash, curl and jq,
// against the real server on a fresh database. A README that drifts from the API fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "e2e/server_process.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

constexpr std::string_view kReadmeAddress = "http://127.0.0.1:8080";

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of the ```sh block between the session's two comment marks, or nothing when the
// marks or the fences are missing.
std::optional<std::string> session_block(const std::string& readme) {
  const auto start = readme.find("<!-- readme-session:start -->");
  const auto end = readme.find("<!-- readme-session:end -->");
  if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
  const auto open = readme.find("```sh\n", start);
  const auto close = readme.rfind("```", end);
  if (open == std::string::npos || close == std::string::npos || close <= open) return std::nullopt;
  const auto body = open + std::string_view("```sh\n").size();
  return readme.substr(body, close - body);
}

// What `command` prints on standard output and error, followed by "exit=<status>".
std::string run_shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1; echo exit=$?").c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

TEST(ReadmeSession, RunsAsWrittenAgainstAFreshServer) {
  auto block = session_block(read_file(std::filesystem::path(MENDAVOR_SOURCE_DIR) / "README.md"));
  ASSERT_TRUE(block) << "README.md lost its marked ```sh session block";
  // The reader's server listens on the default port; the test's on a free one.
  const auto address = block->find(kReadmeAddress);
  ASSERT_NE(address, std::string::npos) << *block;

  TempDir dir;
  std::uint16_t port = free_port();
  block->replace(address, kReadmeAddress.size(), "http://127.0.0.1:" + std::to_string(port));
  ASSERT_EQ(block->find(kReadmeAddress), std::string::npos) << "the session names the address more than once";
  std::ofstream(dir / "session.sh") << *block;

  ServerProcess server(dir.path(), {{"PORT", std::to_string(port)}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text();

  const std::string output = run_shell("cd '" + dir.path().string() + "' && bash -e -o pipefail session.sh");
  EXPECT_TRUE(output.ends_with("exit=0\n")) << output;
  // Each step answered what the README's reader is told to expect.
  for (std::string_view expected : {
           R"({"status":"created","username":"admin"})",
           R"({"status":"created","id":"acme"})",
           R"({"status":"created","year":2025})",
           R"({"status":"created","id":"45400"})",
           R"("source_format":"Mt940")",
           R"("bank_account_iban":"NL91ABNA0417164300")",  // the inbox lists the staged lines
           R"("total_debit":"5000.00","total_credit":"5000.00")",
       }) {
    EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
  }
  const std::string audit_file = read_file(dir / "acme-2025.xaf");
  EXPECT_NE(audit_file.find("<fiscalYear>2025</fiscalYear>"), std::string::npos) << audit_file.substr(0, 400);
  EXPECT_NE(audit_file.find("Capital"), std::string::npos);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace mendavor::testing
