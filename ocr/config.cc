// Configuration from the environment, the usage text and the shared state.
#include "config.h"

#include "log.h"
#include "memory_budget.h"

#include <fmt/format.h>

#include <unistd.h>
#include <cstdlib>
#include <ostream>

namespace pirvo {
namespace {

constexpr uint64_t kMebibyte = 1024 * 1024;

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Only valid UTF-8 counts; anything else is treated as absent.
  std::string_view text(value);
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra;
    if (c < 0x80)
      extra = 0;
    else if ((c >> 5) == 0x6)
      extra = 1;
    else if ((c >> 4) == 0xe)
      extra = 2;
    else if ((c >> 3) == 0x1e)
      extra = 3;
    else
      return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return std::nullopt;
    }
    i += extra + 1;
  }
  return std::string(text);
}

std::filesystem::path default_models_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    std::filesystem::path beside = exe.parent_path() / "models";
    if (std::filesystem::exists(std::filesystem::symlink_status(beside, ec))) return beside;
  }
  return "./models";
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec;
}

}  // namespace

std::string format_error_report(const RunError& error) {
  std::string report = "Error: " + error.message + "\n";
  if (error.causes.empty()) return report;
  report += "\nCaused by:\n";
  for (size_t i = 0; i < error.causes.size(); ++i) {
    if (error.causes.size() == 1)
      report += fmt::format("    {}\n", error.causes[i]);
    else
      report += fmt::format("    {}: {}\n", i, error.causes[i]);
  }
  return report;
}

std::optional<uint64_t> parse_upload_limit(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

ServiceConfig load_service_config() {
  ServiceConfig config;
  config.bind_addr = env_text("PIRVO_BIND_ADDR").value_or("127.0.0.1:8081");
  if (auto dir = env_text("PIRVO_MODELS_DIR"))
    config.models_dir = *dir;
  else
    config.models_dir = default_models_dir();
  if (auto limit = env_text("PIRVO_MAX_UPLOAD_BYTES"))
    config.max_upload_bytes = parse_upload_limit(*limit).value_or(kDefaultMaxUploadBytes);
  if (auto timeout = env_text("PIRVO_READ_TIMEOUT_SECS")) {
    std::optional<uint64_t> seconds = parse_upload_limit(*timeout);
    if (seconds && *seconds >= 1 && *seconds <= kMaxReadTimeoutSeconds)
      config.read_timeout = std::chrono::seconds(*seconds);
  }
  if (auto budget = env_text("PIRVO_MEMORY_BUDGET_MB")) {
    std::optional<uint64_t> mb = parse_upload_limit(*budget);
    if (mb && *mb >= 1 && *mb <= UINT64_MAX / kMebibyte) config.memory_budget_mb = *mb;
  }
  if (auto wait = env_text("PIRVO_BUDGET_WAIT_SECS")) {
    std::optional<uint64_t> seconds = parse_upload_limit(*wait);
    if (seconds && *seconds <= kMaxBudgetWaitSeconds) config.budget_wait = std::chrono::seconds(*seconds);
  }
  if (auto timeout = env_text("PIRVO_JOB_TIMEOUT_SECS")) {
    std::optional<uint64_t> seconds = parse_upload_limit(*timeout);
    if (seconds && *seconds >= 1 && *seconds <= kMaxJobTimeoutSeconds)
      config.job_timeout = std::chrono::seconds(*seconds);
  }
  if (auto idle = env_text("PIRVO_WORKER_IDLE_SECS")) {
    std::optional<uint64_t> seconds = parse_upload_limit(*idle);
    if (seconds && *seconds >= 1 && *seconds <= kMaxWorkerIdleSeconds)
      config.worker_idle = std::chrono::seconds(*seconds);
  }
  config.worker_program = env_text(std::string(kTestWorkerProgramVariable).c_str()).value_or(std::string(kOwnProgram));
  return config;
}

void print_usage(std::ostream& out) {
  out << "pirvo-server v" << kServiceVersion << "\n"
      << "\n"
      << "Usage:\n"
      << "  pirvo_server                      serve in the foreground until SIGINT or SIGTERM\n"
      << "  pirvo_server --install-service    write the systemd unit pirvo.service, enable and start it (root)\n"
      << "  pirvo_server --uninstall-service  stop, disable and remove the systemd unit pirvo.service (root)\n"
      << "  pirvo_server --run-as-service     the unit's own start; refused outside systemd\n"
      << "  pirvo_server --help               this text\n"
      << "\n"
      << "Environment variables:\n"
      << "  PIRVO_BIND_ADDR        listen address (default: 127.0.0.1:8081)\n"
      << fmt::format("  {:<23}directory containing the {} models\n", "PIRVO_MODELS_DIR", kModelExtension)
      << "  PIRVO_MAX_UPLOAD_BYTES max image size (default: 25 MB)\n"
      << fmt::format("  PIRVO_MEMORY_BUDGET_MB memory for images in work (default: {} MB)\n", kDefaultMemoryBudgetMb)
      << fmt::format("  PIRVO_BUDGET_WAIT_SECS wait for that memory (default: {} s)\n", kDefaultBudgetWaitSeconds)
      << fmt::format("  PIRVO_JOB_TIMEOUT_SECS time one image may take (default: {} s)\n", kDefaultJobTimeoutSeconds)
      << fmt::format("  {:<23}log level (default: info)\n", kLogFilterVariable);
}

std::expected<ServiceState, RunError> init_service_state(const ServiceConfig& config) {
  ServiceState state;
  state.detection_model = config.models_dir / kDetectionModelFile;
  state.recognition_model = config.models_dir / kRecognitionModelFile;
  if (!entry_exists(state.detection_model))
    return std::unexpected(RunError{fmt::format("detection model not found: {}", state.detection_model.string()), {}});
  if (!entry_exists(state.recognition_model))
    return std::unexpected(
        RunError{fmt::format("recognition model not found: {}", state.recognition_model.string()), {}});
  log_at(kTargetMain, LogLevel::info, "OCR models will be loaded lazily on first request (from {})",
         config.models_dir.string());
  state.engine = std::make_shared<EngineCell>();
  state.memory_budget = std::make_shared<MemoryBudget>(config.memory_budget_mb * kMebibyte, config.budget_wait);
  state.worker_program = config.worker_program;
  state.job_timeout = config.job_timeout;
  state.worker_idle = config.worker_idle;
  state.started_at = std::chrono::system_clock::now();
  return state;
}

}  // namespace pirvo
