// run_program: starts an outside program with an argument vector (never through a shell), captures
// its standard output and standard error, and waits for it to end within a time limit; a program
// still running at the limit is killed.
//
// The program is either a bare name without "/" (looked up on PATH) or an absolute path of an
// existing executable file; anything else is refused as a failed start, since the name comes from
// a setting and must not reach a relative file.
//
// Blocking; thread-safe (every call has its own pipes and child).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::ocr_client {

struct ProgramRun {
  std::string out;         // standard output (at most the run's cap; the rest is dropped)
  std::string err;         // standard error (the same cap)
  bool timed_out = false;  // killed at the time limit
  bool signalled = false;  // ended by a signal (also when killed)
  int code = 0;            // the exit code, or the signal's number when `signalled`
};

inline constexpr std::size_t kMaxCapturedBytes = 1024 * 1024;

// The run, or why the program could not be started (the start error's text, e.g. "No such file or
// directory (os error 2)").
// `input` is the program's standard input (read from a sealed in-memory file, so a program that
// does not read it never blocks the caller); empty: /dev/null. `max_output` caps what is kept of
// standard output.
std::expected<ProgramRun, std::string> run_program(const std::string& program, const std::vector<std::string>& args,
                                                   std::chrono::milliseconds time_limit, std::string_view input = {},
                                                   std::size_t max_output = kMaxCapturedBytes);

// How a run ended, for messages: "exit code: 1", or "signal: 9".
std::string exit_status_text(const ProgramRun& run);

}  // namespace mendavor::ocr_client
