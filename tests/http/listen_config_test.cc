// PORT, MENDAVOR_BIND, the folders and the listening lines, from a fake environment.
#include "http/listen_config.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"

namespace mendavor::http {
namespace {

namespace fs = std::filesystem;

EnvLookup fake_env(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(ListenConfigTest, PortFollowsTheRuleElse8080) {
  const std::pair<std::optional<std::string>, std::uint16_t> cases[] = {
      {std::nullopt, 8080}, {"3000", 3000},  {"+3000", 3000}, {"0", 0},     {"65535", 65535},
      {"0080", 80},         {"65536", 8080}, {"70000", 8080}, {"", 8080},   {"+", 8080},
      {"-1", 8080},         {" 80", 8080},   {"80 ", 8080},   {"8o", 8080}, {"99999999999999999999", 8080},
  };
  for (const auto& [value, port] : cases) {
    SCOPED_TRACE(value.value_or("<unset>"));
    std::map<std::string, std::string, std::less<>> env;
    if (value) env["PORT"] = *value;
    EXPECT_EQ(resolve_port(fake_env(env)), port);
  }
}

TEST(ListenConfigTest, ConnectionsPerAddressIsAWholeNumberUpToTheCapOrFatal) {
  const std::pair<std::optional<std::string>, std::size_t> cases[] = {
      {std::nullopt, 256},
      {"1", 1},
      {"600", 600},
      {"1024", 1024},  // 0: refused
      {"0", 0},
      {"1025", 0},
      {"-5", 0},
      {"many", 0},
      {"", 0},
  };
  for (const auto& [value, count] : cases) {
    SCOPED_TRACE(value.value_or("<unset>"));
    std::map<std::string, std::string, std::less<>> env;
    if (value) env["MENDAVOR_MAX_CONNECTIONS_PER_ADDRESS"] = *value;
    auto resolved = resolve_connections_per_address(fake_env(env), 1024);
    if (count == 0) {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().text(), kConnectionsPerAddressInvalid);
    } else {
      EXPECT_EQ(resolved.value_or(0), count);
    }
  }
  EXPECT_EQ(resolve_connections_per_address(fake_env({}), 100).value_or(0), 100u) << "never above the cap";
}

TEST(ListenConfigTest, BindAddressIsAnIpAddressOrFatal) {
  struct Case {
    std::optional<std::string> bind;
    std::string socket;  // empty: refused
    bool loopback;
  };
  const Case cases[] = {
      {std::nullopt, "127.0.0.1:8080", true},
      {"127.0.0.1", "127.0.0.1:8080", true},
      {"127.9.8.7", "127.9.8.7:8080", true},
      {"0.0.0.0", "0.0.0.0:8080", false},
      {"192.168.1.10", "192.168.1.10:8080", false},
      {"::1", "[::1]:8080", true},
      {"0:0:0:0:0:0:0:1", "[::1]:8080", true},
      {"::", "[::]:8080", false},
      {"::ffff:127.0.0.1", "[::ffff:127.0.0.1]:8080", false},
      {"localhost", "", false},
      {"127.0.0.1:80", "", false},
      {"[::1]", "", false},
      {" 127.0.0.1", "", false},
      {"127.0.0.1 ", "", false},
      {"", "", false},
      {"fe80::1%eth0", "", false},
      {"127.1", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bind.value_or("<unset>"));
    std::map<std::string, std::string, std::less<>> env;
    if (c.bind) env["MENDAVOR_BIND"] = *c.bind;
    auto address = resolve_listen_address(fake_env(env));
    if (c.socket.empty()) {
      ASSERT_FALSE(address);
      EXPECT_EQ(address.error().text(), "MENDAVOR_BIND must be a valid IP address (e.g. 127.0.0.1 or 0.0.0.0)");
      EXPECT_EQ(address.error().causes(), std::vector<std::string>{"invalid IP address syntax"});
    } else {
      ASSERT_TRUE(address);
      EXPECT_EQ(address->socket_address(), c.socket);
      EXPECT_EQ(address->loopback, c.loopback);
    }
  }
  auto with_port = resolve_listen_address(fake_env({{"MENDAVOR_BIND", "::1"}, {"PORT", "+9000"}}));
  ASSERT_TRUE(with_port);
  EXPECT_EQ(with_port->socket_address(), "[::1]:9000");
}

TEST(ListenConfigTest, ListeningLinesDependOnLoopback) {
  auto local = listening_lines(ListenAddress{"::1", 8080, true});
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].level, log::Level::info);
  EXPECT_EQ(local[0].text, "Server listening on http://[::1]:8080");
  EXPECT_EQ(local[1].level, log::Level::info);
  EXPECT_EQ(local[1].text, "API at http://[::1]:8080/api/v1, reference at http://[::1]:8080/docs-raw/");

  auto exposed = listening_lines(ListenAddress{"0.0.0.0", 8080, false});
  ASSERT_EQ(exposed.size(), 1u);
  EXPECT_EQ(exposed[0].level, log::Level::warn);
  EXPECT_EQ(exposed[0].text,
            "Server bound on 0.0.0.0:8080 (not loopback) — exposed to network. Use a reverse proxy with TLS for remote "
            "access. Set MENDAVOR_BIND=127.0.0.1 to restrict to localhost-only.");
}

TEST(ListenConfigTest, FoldersComeFromTheEnvironmentElseBesideTheExecutable) {
  testing::TempDir exe_dir;
  auto none = fake_env({});
  EXPECT_EQ(resolve_static_dir(none, exe_dir.path()), fs::path("static"));
  EXPECT_EQ(resolve_docs_dir(none, std::nullopt), fs::path("docs"));

  fs::create_directories(exe_dir / "static");
  fs::create_directories(exe_dir / "docs");
  EXPECT_EQ(resolve_static_dir(none, exe_dir.path()), exe_dir / "static");
  EXPECT_EQ(resolve_docs_dir(none, exe_dir.path()), exe_dir / "docs");

  // Set means taken as it is: not trimmed, not checked.
  auto set = fake_env({{"STATIC_DIR", " /nowhere "}, {"DOCS_DIR", "rel/docs"}});
  EXPECT_EQ(resolve_static_dir(set, exe_dir.path()), fs::path(" /nowhere "));
  EXPECT_EQ(resolve_docs_dir(set, exe_dir.path()), fs::path("rel/docs"));
}

}  // namespace
}  // namespace mendavor::http
