// Entry and interactive run of pirvo_server.
#include "service.h"

#include "http_transport.h"
#include "log.h"
#include "server.h"

#include <iostream>
#include <string_view>
#include <system_error>

namespace pirvo {

std::expected<void, RunError> run_interactive() {
  ServiceConfig config = load_service_config();
  auto state = init_service_state(config);
  if (!state) return std::unexpected(state.error());
  std::unique_ptr<OcrServiceApp> app;
  try {
    app = ocr_service_router(std::move(*state), config.max_upload_bytes);
  } catch (const std::system_error& e) {
    return std::unexpected(RunError{"failed to start the worker thread pool", {e.what()}});
  }
  auto server = HttpServer::bind(config.bind_addr, *app);
  if (!server) return std::unexpected(server.error());
  log_at(kTargetMain, LogLevel::info, "pirvo listening on http://{}", config.bind_addr);
  if (!(*server)->is_loopback())
    log_at(kTargetMain, LogLevel::warn,
           "{} is not a loopback address: the service has no authentication, put it behind a proxy that has",
           config.bind_addr);
  return (*server)->serve_until_signal();
}

int service_program_main(int argc, char** argv) {
  init_logging();
  std::string_view mode = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  if (mode.empty()) {
    std::expected<void, RunError> result;
    try {
      result = run_interactive();
    } catch (const std::system_error& e) {
      result = std::unexpected(RunError{"failed to start the asynchronous runtime", {e.what()}});
    }
    if (result) return 0;
    std::cerr << format_error_report(result.error()) << std::flush;
    return 1;
  }
  if (mode == "-h" || mode == "--help") {
    print_usage(std::cout);
    std::cout << std::flush;
    return 0;
  }
  if (mode == "--install-service" || mode == "--uninstall-service" || mode == "--run-as-service") {
    // The Windows service modes are recognised but not part of this build yet.
    std::cerr << format_error_report(RunError{std::string(mode) + ": the Windows service mode is not available", {}})
              << std::flush;
    return 1;
  }
  std::cerr << "Onbekende mode: " << mode << "\n\n" << std::flush;
  print_usage(std::cout);
  std::cout << std::flush;
  return 2;
}

}  // namespace pirvo
