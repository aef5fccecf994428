// System figures of the monitor, read from /proc and os-release.
#include "monitor/system_info.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace mendavor::monitor {
namespace {

// Turns the text of Linux's /proc and os-release files into figures. The parsers work on text
// alone and open nothing; take_system_snapshot fetches each file through the reader in its sources
// and passes the text to the matching parser. linux_system_sources supplies the real reader,
// process id, tick rate and page size, so other sources can feed the same path with prepared text.
// A file that cannot be read costs only the figures that depend on it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole text must be one decimal number: "", "-5", "12kB" and a value beyond 64 bits all give
// nothing.
std::optional<std::uint64_t> to_u64(std::string_view s) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// Calls `f(line)` for each line of `text`, without its line feed.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  // Blank lines are passed on, which count_physical_cores relies on, but a final line feed adds no
  // extra line: "a\n" makes one call.
  while (!text.empty()) {
    auto end = text.find('\n');
    f(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// "Key:   value" lines of /proc/meminfo and /proc/cpuinfo.
std::pair<std::string_view, std::string_view> split_colon(std::string_view line) {
  // Only the first colon splits, so later ones stay in the value.
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return {trim(line), {}};
  return {trim(line.substr(0, colon)), trim(line.substr(colon + 1))};
}

// A shell-like os-release value: double quotes with backslash escapes, single quotes, or bare.
std::string unquote(std::string_view value) {
  value = trim(value);
  if (value.empty()) return {};
  std::string out;
  if (value.front() == '"') {
    for (std::size_t i = 1; i < value.size(); ++i) {
      char c = value[i];
      if (c == '"') break;
      // The backslash is dropped and the next character kept as it is, so an escaped quote does
      // not end the value.
      if (c == '\\' && i + 1 < value.size()) c = value[++i];
      out.push_back(c);
    }
    return out;
  }
  if (value.front() == '\'') {
    auto end = value.find('\'', 1);
    // The length leaves out the opening quote: for 'ab' the closing quote is at 3, giving 2
    // characters. Without a closing quote the rest is taken.
    return std::string(value.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  }
  return std::string(value);
}

std::optional<std::string> read_whole_file(const std::string& path) {
  // /proc files report a size of 0, so the content is read to its end rather than by size.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file sets the fail state of `content`, not of `in`, so it yields an empty text and
  // not a failure.
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view text) {
  // The command name stands in parentheses and may itself hold spaces or ")", so counting starts
  // after the last one.
  auto paren = text.rfind(')');
  if (paren == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> fields;  // fields[0] is field 3 (the state)
  std::string_view rest = text.substr(paren + 1);
  while (!rest.empty()) {
    auto start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    auto end = rest.find_first_of(" \n");
    fields.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  auto field = [&](std::size_t number) {
    // Numbers are those of the proc stat layout: field 14 is at index 11. A line that is too short
    // gives nothing.
    return number - 3 < fields.size() ? to_u64(fields[number - 3]) : std::nullopt;
  };
  auto utime = field(14), stime = field(15), start = field(22), vsize = field(23), rss = field(24);
  if (!utime || !stime || !start || !vsize || !rss) return std::nullopt;
  return ProcStat{*utime, *stime, *start, *vsize, *rss};
}

std::optional<double> parse_uptime_seconds(std::string_view text) {
  // The first of the two numbers is the uptime: "350.12 80.50" gives 350.12.
  text = trim(text.substr(0, text.find_first_of(" \n")));
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", hence the finite test.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

MemoryFigures parse_meminfo(std::string_view text) {
  std::optional<std::uint64_t> total, available, free;
  for_each_line(text, [&](std::string_view line) {
    auto [key, value] = split_colon(line);
    std::string_view number = value.substr(0, value.find(' '));
    // The kB of meminfo is 1024 bytes: "16 kB" becomes 16384.
    std::uint64_t unit = value.ends_with("kB") ? 1024 : 1;
    auto parsed = to_u64(number);
    if (!parsed) return;
    if (key == "MemTotal") total = *parsed * unit;
    if (key == "MemAvailable") available = *parsed * unit;
    if (key == "MemFree") free = *parsed * unit;
  });
  // MemFree stands in only when MemAvailable is absent or unreadable; a MemAvailable of 0 is kept.
  return {total.value_or(0), available.value_or(free.value_or(0))};
}

std::uint32_t count_physical_cores(std::string_view cpuinfo) {
  // Each processor is one block of lines; a block names its package and its core within it.
  std::set<std::pair<std::string, std::string>> cores;
  std::string package;
  std::optional<std::string> core;
  auto close_block = [&] {
    // The set merges hardware threads of one core: blocks with package/core 0/0, 0/0 and 0/1 count
    // as 2. A block without a core id is not counted.
    if (core) cores.emplace(package, *core);
    package.clear();
    core.reset();
  };
  for_each_line(cpuinfo, [&](std::string_view line) {
    if (trim(line).empty()) {
      close_block();
      return;
    }
    auto [key, value] = split_colon(line);
    if (key == "physical id") package = std::string(value);
    if (key == "core id") core = std::string(value);
  });
  // The last block may end without a blank line; if it had one, `core` is already reset and this
  // adds nothing.
  close_block();
  return static_cast<std::uint32_t>(cores.size());
}

std::optional<std::string> os_release_name(std::string_view text) {
  std::optional<std::string> pretty, name, version;
  for_each_line(text, [&](std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() == '#') return;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view key = line.substr(0, eq);
    std::string value = unquote(line.substr(eq + 1));
    // An empty value counts as absent, so an empty PRETTY_NAME still falls back to NAME.
    if (value.empty()) return;
    if (key == "PRETTY_NAME")
      pretty = std::move(value);
    else if (key == "NAME")
      name = std::move(value);
    else if (key == "VERSION")
      version = std::move(value);
  });
  if (pretty) return pretty;
  // NAME "Foo" with VERSION "1" gives "Foo 1"; a VERSION alone gives nothing.
  if (name) return version ? *name + " " + *version : *name;
  return std::nullopt;
}

SystemSources linux_system_sources() {
  SystemSources sources;
  sources.read_file = read_whole_file;
  sources.pid = static_cast<std::uint64_t>(::getpid());
  // sysconf returns -1 on failure; the field then keeps its default, so a failed call never
  // becomes a divisor.
  if (long ticks = ::sysconf(_SC_CLK_TCK); ticks > 0) sources.clock_ticks_per_second = ticks;
  if (long page = ::sysconf(_SC_PAGESIZE); page > 0) sources.page_size = page;
  return sources;
}

SystemSnapshot take_system_snapshot(const SystemSources& sources) {
  SystemSnapshot snapshot;
  snapshot.pid = sources.pid;

  std::optional<ProcStat> stat;
  if (auto text = sources.read_file("/proc/self/stat")) stat = parse_proc_stat(*text);
  if (stat) {
    snapshot.rss_bytes = stat->rss_pages * static_cast<std::uint64_t>(sources.page_size);
    snapshot.vsz_bytes = stat->vsize_bytes;
    std::optional<double> uptime;
    if (auto text = sources.read_file("/proc/uptime")) uptime = parse_uptime_seconds(*text);
    if (uptime) {
      double ticks = static_cast<double>(sources.clock_ticks_per_second);
      // Start time and uptime both count from boot. With uptime 1000 s, start 90000 and 100 ticks
      // per second the process is 100 s old; 1000 busy ticks are 10 s, so 10 percent. This is the
      // average over its whole life, and several threads can push it above 100.
      double alive = *uptime - static_cast<double>(stat->start_ticks) / ticks;
      double busy = static_cast<double>(stat->utime_ticks + stat->stime_ticks) / ticks;
      // A process younger than one clock tick has no measurable share yet.
      double pct = alive > 0 ? busy / alive * 100.0 : 0.0;
      if (std::isfinite(pct)) snapshot.cpu_pct = pct;
    }
  } else {
    snapshot.cpu_pct = 0.0;  // the process is not in the snapshot: its figures are 0
  }

  if (auto text = sources.read_file("/proc/meminfo")) {
    MemoryFigures memory = parse_meminfo(*text);
    snapshot.total_ram_bytes = memory.total_bytes;
    snapshot.available_ram_bytes = memory.available_bytes;
  }
  if (auto text = sources.read_file("/proc/cpuinfo")) snapshot.cpu_cores = count_physical_cores(*text);

  auto os_release = sources.read_file("/etc/os-release");
  // The second path is tried only when the first file cannot be read, not when it holds no name.
  if (!os_release) os_release = sources.read_file("/usr/lib/os-release");
  if (os_release) {
    if (auto name = os_release_name(*os_release)) snapshot.os = std::move(*name);
  }
  return snapshot;
}

}  // namespace mendavor::monitor
