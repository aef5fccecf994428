// The fiscal periods under /api/v1/periods: list, generate and close.
#pragma once

#include <optional>
#include <string>

namespace mendavor::fiscal {
struct PeriodCloseOutcome;
}

namespace mendavor::api {

// The outcome texts of a period close, null when not attempted. Mail: "sent to {to}" or
// "failed: {why}". Budget alerts: "sent {n} to {to}", "nothing_to_alert ({n} within budget)", or
// "failed: " and the error's debug form, in which a Storage or Internal error carries the fixed
// client text instead of its own (that goes to the error log). Exposed for tests.
std::optional<std::string> email_status_text(const fiscal::PeriodCloseOutcome& outcome);
std::optional<std::string> budget_alert_status_text(const fiscal::PeriodCloseOutcome& outcome);

}  // namespace mendavor::api
