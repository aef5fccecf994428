// The receipt mailbox poll over every company.
#pragma once

#include <cstdint>

#include "integrations/context.h"

namespace mendavor::mailbox {

// The default and the longest wait between passes, in minutes.
inline constexpr std::int64_t kMaxPollMinutes = 15;

// Polls the mailbox of every company that enabled it; the minutes until the next pass (at most 15).
// A scenario company (`is_scenario` 1) is never polled: it holds a copy of its parent's settings,
// mailbox included, and would otherwise fetch, mark and keep the parent's receipts.
std::int64_t poll_all_mailboxes(const integrations::IntegrationsContext& context);

}  // namespace mendavor::mailbox
