// The service's configuration of one run (three environment variables), its usage text, and the
// shared state every route receives (model paths, the lazily filled engine cell, the start time).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pirvo {

class MemoryBudget;
class WorkerPool;

inline constexpr std::string_view kServiceVersion = "0.3.0";
inline constexpr std::string_view kEngineName = "tesseract";
inline constexpr std::string_view kModelExtension = ".traineddata";
inline constexpr std::string_view kDetectionModelFile = "text-detection.traineddata";
inline constexpr std::string_view kRecognitionModelFile = "text-recognition.traineddata";
inline constexpr uint64_t kDefaultMaxUploadBytes = 26214400;
inline constexpr uint64_t kDefaultReadTimeoutSeconds = 30;
inline constexpr uint64_t kMaxReadTimeoutSeconds = 3600;
// Eight OCR workers take about 0.4 GB (about 45 MB each of their own, with the engine's models); with this budget for
// the images in work the whole service stays within about 2 GB.
inline constexpr uint64_t kDefaultMemoryBudgetMb = 1536;
inline constexpr uint64_t kDefaultBudgetWaitSeconds = 30;  // the main program gives an image 60 s
inline constexpr uint64_t kMaxBudgetWaitSeconds = 3600;
// How long one image may take in a worker before the worker is killed and replaced: far beyond a
// near-limit page read twice on a busy machine, so only a worker that hangs meets it.
inline constexpr uint64_t kDefaultJobTimeoutSeconds = 300;
inline constexpr uint64_t kMaxJobTimeoutSeconds = 3600;
// How long an OCR worker beyond the first may stay idle before it is stopped (its models freed).
inline constexpr uint64_t kDefaultWorkerIdleSeconds = 60;
inline constexpr uint64_t kMaxWorkerIdleSeconds = 3600;
// The program started as an OCR worker: the service's own binary, unless a test names another.
inline constexpr std::string_view kOwnProgram = "/proc/self/exe";
inline constexpr std::string_view kTestWorkerProgramVariable = "PIRVO_TEST_WORKER_PROGRAM";

// A failure that ends the run: its message, then the causes ("Caused by:" in the report).
struct RunError {
  std::string message;
  std::vector<std::string> causes;
};
// "Error: " + message, and the cause section when there are causes; ends with a line break.
std::string format_error_report(const RunError& error);

struct ServiceConfig {
  std::string bind_addr;
  std::filesystem::path models_dir;
  uint64_t max_upload_bytes = kDefaultMaxUploadBytes;
  // How long a connection may keep the service waiting for its bytes (PIRVO_READ_TIMEOUT_SECS,
  // 1 to 3600; anything else gives the default).
  std::chrono::seconds read_timeout{kDefaultReadTimeoutSeconds};
  // The memory the images in recognition may take together (PIRVO_MEMORY_BUDGET_MB, in MiB, at
  // least 1), and how long a job waits for room before it is refused (PIRVO_BUDGET_WAIT_SECS,
  // 0 to 3600). Bad values give the defaults.
  uint64_t memory_budget_mb = kDefaultMemoryBudgetMb;
  std::chrono::seconds budget_wait{kDefaultBudgetWaitSeconds};
  // How long one image may take (PIRVO_JOB_TIMEOUT_SECS, 1 to 3600).
  std::chrono::seconds job_timeout{kDefaultJobTimeoutSeconds};
  // How long a worker beyond the first may stay idle (PIRVO_WORKER_IDLE_SECS, 1 to 3600).
  std::chrono::seconds worker_idle{kDefaultWorkerIdleSeconds};
  std::string worker_program{kOwnProgram};
};

// Reads PIRVO_BIND_ADDR, PIRVO_MODELS_DIR, PIRVO_MAX_UPLOAD_BYTES, PIRVO_READ_TIMEOUT_SECS,
// PIRVO_MEMORY_BUDGET_MB, PIRVO_BUDGET_WAIT_SECS, PIRVO_JOB_TIMEOUT_SECS and PIRVO_WORKER_IDLE_SECS; never fails (bad
// values fall back to their defaults silently).
ServiceConfig load_service_config();

// "+"? digits, at most 2^64 - 1; nothing otherwise.
std::optional<uint64_t> parse_upload_limit(std::string_view text);

// The usage text.
void print_usage(std::ostream& out);

// The engine cell: filled at most once with the started OCR workers (each holding the loaded
// engine); `permit` is held by whoever starts them.
struct EngineCell {
  std::mutex permit;
  std::atomic<bool> filled{false};
  std::shared_ptr<WorkerPool> workers;  // written once under `permit` before `filled` turns true
};

struct ServiceState {
  std::filesystem::path detection_model;
  std::filesystem::path recognition_model;
  std::shared_ptr<EngineCell> engine;
  std::shared_ptr<MemoryBudget> memory_budget;  // shared by every recognition job
  std::string worker_program;
  std::chrono::seconds job_timeout{kDefaultJobTimeoutSeconds};
  std::chrono::seconds worker_idle{kDefaultWorkerIdleSeconds};
  std::chrono::system_clock::time_point started_at;
};

// Checks that both model files exist (a folder passes; nothing is opened) and builds the state.
std::expected<ServiceState, RunError> init_service_state(const ServiceConfig& config);

}  // namespace pirvo
