// Entry of pirvo_server: mode dispatch, the console run and the systemd service run. Both runs
// take the same steps and differ in their stop signal and in what they tell systemd.
#include "service.h"

#include "http_transport.h"
#include "log.h"
#include "server.h"
#include "systemd_service.h"
#include "worker.h"

#include <csignal>
#include <iostream>
#include <string_view>
#include <system_error>

namespace pirvo {
namespace {

// Configuration, state, router, bind, listening line, serve until `stop`; `on_ready` runs once the
// listener is bound and the stop signal watched.
std::expected<void, RunError> run_service(const StopSignal& stop, const std::function<void()>& on_ready) {
  ServiceConfig config = load_service_config();
  auto state = init_service_state(config);
  if (!state) return std::unexpected(state.error());
  std::unique_ptr<OcrServiceApp> app;
  try {
    app = ocr_service_router(std::move(*state), config.max_upload_bytes);
  } catch (const std::system_error& e) {
    return std::unexpected(RunError{"failed to start the worker thread pool", {e.what()}});
  }
  auto server = HttpServer::bind(config.bind_addr, *app, config.read_timeout);
  if (!server) return std::unexpected(server.error());
  log_at(kTargetMain, LogLevel::info, "pirvo listening on http://{}", config.bind_addr);
  if (!(*server)->is_loopback())
    log_at(kTargetMain, LogLevel::warn,
           "{} is not a loopback address: the service has no authentication, put it behind a proxy that has",
           config.bind_addr);
  return (*server)->serve_until(stop, on_ready);
}

// Guards a run against the failure to start threads (the runtime of the run).
std::expected<void, RunError> guarded(const std::function<std::expected<void, RunError>()>& run) {
  try {
    return run();
  } catch (const std::system_error& e) {
    return std::unexpected(RunError{"failed to start the asynchronous runtime", {e.what()}});
  }
}

std::string one_line(const RunError& error) {
  std::string line = error.message;
  for (const std::string& cause : error.causes) line += ": " + cause;
  return line;
}

int report(const std::expected<void, RunError>& result) {
  if (result) return 0;
  std::cerr << format_error_report(result.error()) << std::flush;
  return 1;
}

// The service's own run under systemd. A failed run ends with exit code 1, so that systemd marks
// the unit failed; its error is logged (service logs go to the journal through standard output).
int service_main() {
  auto result = guarded([] { return run_as_service(); });
  if (result) return 0;
  log_at(kTargetService, LogLevel::error, "service-main mislukt: {}", one_line(result.error()));
  return 1;
}

}  // namespace

std::expected<void, RunError> run_interactive() {
  static const StopSignal stop{{SIGINT, SIGTERM}, kTargetMain, "shutdown signal received", {}};
  return run_service(stop, {});
}

std::expected<void, RunError> run_as_service() {
  static const StopSignal stop{
      {SIGTERM}, kTargetService, "service stop received", [] { notify_systemd("STOPPING=1"); }};
  return run_service(stop, [] { notify_systemd("READY=1"); });
}

int service_program_main(int argc, char** argv) {
  init_logging();
  std::string_view mode = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  if (mode.empty()) return report(guarded([] { return run_interactive(); }));
  if (mode == "-h" || mode == "--help") {
    print_usage(std::cout);
    std::cout << std::flush;
    return 0;
  }
  if (mode == "--install-service") return report(install_service());
  if (mode == "--uninstall-service") return report(uninstall_service());
  if (mode == "--run-as-service") {
    if (auto started = check_started_by_systemd(); !started) return report(started);
    return service_main();
  }
  if (started_as_worker(argc, argv)) return run_ocr_worker(argc, argv);
  std::cerr << "Onbekende mode: " << mode << "\n\n" << std::flush;
  print_usage(std::cout);
  std::cout << std::flush;
  return 2;
}

}  // namespace pirvo
