// Figures of this process and of the machine for the administrator's monitor, read afresh on
// every call from the Linux sources: /proc/self/stat, /proc/uptime, /proc/meminfo, /proc/cpuinfo
// and /etc/os-release (else /usr/lib/os-release). Nothing is cached.
//
// Every reading degrades instead of failing: a file that cannot be read or parsed gives 0 for its
// figures (and "unknown" for the system name). The parsers are exposed so that tests can run them
// on fake file contents; take_system_snapshot takes its sources as an argument for the same reason.
//
// Thread-safe: no shared state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mendavor::monitor {

struct SystemSnapshot {
  std::uint64_t pid = 0;
  std::uint64_t rss_bytes = 0;  // resident set of this process
  std::uint64_t vsz_bytes = 0;  // virtual memory size of this process
  // Processor time of this process over its wall-clock lifetime, in percent of one core (so a
  // busy process on several cores may exceed 100). Nothing when the figures give no finite value.
  std::optional<double> cpu_pct;
  std::uint64_t total_ram_bytes = 0;
  std::uint64_t available_ram_bytes = 0;
  std::uint32_t cpu_cores = 0;  // physical cores; 0 when /proc/cpuinfo does not tell
  std::string os = "unknown";   // the distribution's long name
};

// Where the snapshot reads from. `read_file` gives a file's whole content, or nothing.
struct SystemSources {
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::uint64_t pid = 0;
  long clock_ticks_per_second = 100;  // sysconf(_SC_CLK_TCK)
  long page_size = 4096;              // sysconf(_SC_PAGESIZE)
};

// The running process's sources: the real files, getpid() and sysconf.
SystemSources linux_system_sources();

// A fresh snapshot. When /proc/self/stat cannot be read the process figures are 0 (cpu_pct 0).
SystemSnapshot take_system_snapshot(const SystemSources& sources);

// ---- parsers of the individual files (exposed for tests)

// The fields of /proc/[pid]/stat that the monitor uses. The command name (field 2) may hold
// blanks and parentheses, so fields are counted after its last ')'.
struct ProcStat {
  std::uint64_t utime_ticks = 0;  // field 14
  std::uint64_t stime_ticks = 0;  // field 15
  std::uint64_t start_ticks = 0;  // field 22, since boot
  std::uint64_t vsize_bytes = 0;  // field 23
  std::uint64_t rss_pages = 0;    // field 24
};
std::optional<ProcStat> parse_proc_stat(std::string_view text);

// The first number of /proc/uptime (seconds since boot).
std::optional<double> parse_uptime_seconds(std::string_view text);

// MemTotal and MemAvailable of /proc/meminfo in bytes (MemFree where the kernel has no
// MemAvailable); 0 for what is missing.
struct MemoryFigures {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};
MemoryFigures parse_meminfo(std::string_view text);

// The number of distinct (physical id, core id) pairs of /proc/cpuinfo; 0 when it names none.
std::uint32_t count_physical_cores(std::string_view cpuinfo);

// PRETTY_NAME of an os-release file, else NAME and VERSION joined by a blank; nothing when
// neither is there. Values may be quoted as in a shell ("...", '...', backslash escapes).
std::optional<std::string> os_release_name(std::string_view text);

}  // namespace mendavor::monitor
