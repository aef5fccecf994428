// Running as a systemd service: the unit file that --install-service writes and enables, its
// removal by --uninstall-service, the check that --run-as-service was started by systemd, and the
// readiness messages on systemd's notify socket (no library: one datagram per message).
#pragma once

#include "config.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pirvo {

inline constexpr std::string_view kServiceName = "Pirvo";
inline constexpr std::string_view kUnitName = "pirvo.service";

// The unit folder (PIRVO_SYSTEMD_DIR, default /etc/systemd/system) and the systemctl program
// (PIRVO_SYSTEMCTL, default "systemctl", looked up on PATH); both exist so tests can stand in.
std::filesystem::path systemd_unit_dir();
std::string systemctl_program();

// A path as one quoted ExecStart word: backslash, quote and control characters escaped, "%" and
// "$" doubled, so no specifier or variable of systemd's can change it.
std::string quote_exec_word(std::string_view path);

// The unit file for the executable at `exe` (absolute): Type=notify, the environment file
// /etc/default/pirvo (optional), an unprivileged dynamic user on a read-only system.
std::string unit_file_text(const std::filesystem::path& exe);

// Root only. Writes the unit (refusing one that exists), reloads systemd and enables and starts
// the unit; prints "Service 'Pirvo' geregistreerd en gestart.". A failed start keeps the unit.
std::expected<void, RunError> install_service();

// Root only. Stops the unit (outcome ignored), waits 500 ms, disables it and removes the file;
// prints "Service 'Pirvo' verwijderd.". No unit: the service-open error.
std::expected<void, RunError> uninstall_service();

// Success when the process was started by systemd (INVOCATION_ID set); else the dispatcher error.
std::expected<void, RunError> check_started_by_systemd();

// Sends `state` ("READY=1", "STOPPING=1") to NOTIFY_SOCKET when it is set; failures are ignored
// (systemd then notices by the process itself). Thread-safe.
void notify_systemd(std::string_view state);

}  // namespace pirvo
