// The system readings of the monitor on fake /proc and os-release contents, and on the real ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "monitor/system_info.h"

namespace mendavor::monitor {
namespace {

// A /proc/self/stat line of a process whose name holds blanks and parentheses, with the fields
// the monitor reads set and every other field 0.
std::string stat_line(std::uint64_t utime, std::uint64_t stime, std::uint64_t start, std::uint64_t vsize,
                      std::uint64_t rss) {
  std::string line = "4242 (web (x) srv) S";
  for (int field = 4; field <= 52; ++field) {
    std::uint64_t value = field == 14   ? utime
                          : field == 15 ? stime
                          : field == 22 ? start
                          : field == 23 ? vsize
                          : field == 24 ? rss
                                        : 0;
    line += " " + std::to_string(value);
  }
  return line + "\n";
}

SystemSources fake_sources(std::map<std::string, std::string> files) {
  SystemSources sources;
  sources.read_file = [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  sources.pid = 4242;
  sources.clock_ticks_per_second = 100;
  sources.page_size = 4096;
  return sources;
}

constexpr std::string_view kCpuInfo =
    "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 1\n\n"
    "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 0\n\n"  // a second thread of core 0
    "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n";   // package 1 repeats core id 0

TEST(SystemInfoTest, SnapshotReadsTheProcessAndTheMachine) {
  auto snapshot = take_system_snapshot(fake_sources({
      {"/proc/self/stat", stat_line(300, 100, 1000, 123456789, 2500)},
      {"/proc/uptime", "30.00 55.10\n"},
      {"/proc/meminfo", "MemTotal:       16303412 kB\nMemFree:          512000 kB\nMemAvailable:    8000000 kB\n"},
      {"/proc/cpuinfo", std::string(kCpuInfo)},
      {"/etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"},
  }));
  EXPECT_EQ(snapshot.pid, 4242u);
  EXPECT_EQ(snapshot.rss_bytes, 2500u * 4096);
  EXPECT_EQ(snapshot.vsz_bytes, 123456789u);
  ASSERT_TRUE(snapshot.cpu_pct);
  EXPECT_DOUBLE_EQ(*snapshot.cpu_pct, 20.0);  // 4 s of processor time in 20 s alive
  EXPECT_EQ(snapshot.total_ram_bytes, 16303412ull * 1024);
  EXPECT_EQ(snapshot.available_ram_bytes, 8000000ull * 1024);
  EXPECT_EQ(snapshot.cpu_cores, 3u);
  EXPECT_EQ(snapshot.os, "Debian GNU/Linux 12 (bookworm)");
}

TEST(SystemInfoTest, MissingOrOddSourcesDegrade) {
  auto nothing = take_system_snapshot(fake_sources({}));
  EXPECT_EQ(nothing.rss_bytes, 0u);
  EXPECT_EQ(nothing.vsz_bytes, 0u);
  EXPECT_EQ(nothing.cpu_pct, 0.0);  // the process is missing: its figures are 0
  EXPECT_EQ(nothing.total_ram_bytes, 0u);
  EXPECT_EQ(nothing.cpu_cores, 0u);
  EXPECT_EQ(nothing.os, "unknown");

  // Without an uptime there is no processor figure; an old kernel without MemAvailable gives MemFree;
  // the os-release of /usr/lib stands in for a missing /etc one.
  auto partial = take_system_snapshot(fake_sources({
      {"/proc/self/stat", stat_line(1, 1, 0, 10, 1)},
      {"/proc/meminfo", "MemTotal: 1000 kB\nMemFree: 250 kB\n"},
      {"/proc/cpuinfo", "processor\t: 0\nmodel name\t: ARMv8\n\nprocessor\t: 1\n"},
      {"/usr/lib/os-release", "NAME=Alpine\nVERSION='3.19 edge'\n"},
  }));
  EXPECT_EQ(partial.rss_bytes, 4096u);
  EXPECT_FALSE(partial.cpu_pct);
  EXPECT_EQ(partial.available_ram_bytes, 250u * 1024);
  EXPECT_EQ(partial.cpu_cores, 0u);  // no core ids: cannot tell
  EXPECT_EQ(partial.os, "Alpine 3.19 edge");

  EXPECT_FALSE(parse_proc_stat("4242 (short) S 1 2 3"));
  EXPECT_FALSE(parse_proc_stat("no parenthesis at all"));
}

TEST(SystemInfoTest, OsReleaseValuesAreUnquotedAsAShellWould) {
  struct Case {
    std::string_view text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"PRETTY_NAME=\"Ubuntu 24.04 LTS\"\n", "Ubuntu 24.04 LTS"},
      {"# comment\n\nPRETTY_NAME='Fedora Linux 40 (Server Edition)'", "Fedora Linux 40 (Server Edition)"},
      {R"(PRETTY_NAME="Say \"hi\" \\ ok")", R"(Say "hi" \ ok)"},
      {"PRETTY_NAME=\"\"\nNAME=Arch\n", "Arch"},
      {"ID=debian\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(os_release_name(c.text), c.name) << c.text;
}

TEST(SystemInfoTest, TheRealProcessIsFound) {
  auto snapshot = take_system_snapshot(linux_system_sources());
  EXPECT_EQ(snapshot.pid, static_cast<std::uint64_t>(::getpid()));
  EXPECT_GT(snapshot.rss_bytes, 0u);
  EXPECT_GE(snapshot.vsz_bytes, snapshot.rss_bytes);
  EXPECT_GT(snapshot.total_ram_bytes, 0u);
  EXPECT_TRUE(snapshot.cpu_pct);
}

}  // namespace
}  // namespace mendavor::monitor
