// The eight background loops: one cycle function per loop (tests call them with a pinned clock)
// and the bodies that repeat them with their waits, started under the supervisor.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/dates.h"
#include "integrations/context.h"
#include "server/supervisor.h"

namespace mendavor::server {

// Starts the loops in their fixed order, each with its own handle to the context.
void start_background_loops(Supervisor& supervisor, std::shared_ptr<const integrations::IntegrationsContext> context,
                            std::filesystem::path database_path);

// One backup cycle: when `backup_enabled` is "true", writes a backup, records the result and
// sends the success or failure mail. Returns the wait until the next cycle
// (`backup_interval_hours`, at least one hour).
std::chrono::seconds backup_cycle(const integrations::IntegrationsContext& context,
                                  const std::filesystem::path& database_path);

// One VAT return reminder cycle; true when a reminder was sent.
bool notification_cycle(const integrations::IntegrationsContext& context);

// The quarter whose return deadline lies 0 to 30 days after `today`, if any.
struct DueQuarter {
  int year = 0;
  int quarter = 0;
  Date deadline;
  std::int64_t days = 0;
};
std::optional<DueQuarter> quarter_due_for_reminder(const Date& today);

// Deletes sessions whose expiry lies before now; the number removed.
std::int64_t session_cleanup_cycle(storage::Pool& pool);

// Checks the balance of every company; the number of companies checked.
std::size_t integrity_cycle(storage::Pool& pool);

// `backup_interval_hours`: an unsigned decimal with an optional "+"; anything else 24; 0 counts as
// 1 so that the loop never spins.
std::uint64_t parse_interval_hours(std::string_view text);

}  // namespace mendavor::server
