// The mailbox pass. Receipt intake is not built yet: no company has a mailbox to poll.
#include "mailbox/poll.h"

namespace mendavor::mailbox {

std::int64_t poll_all_mailboxes(const integrations::IntegrationsContext&) { return kMaxPollMinutes; }

}  // namespace mendavor::mailbox
