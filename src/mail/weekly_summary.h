// The weekly summary mail of every company that asked for it.
#pragma once

#include "integrations/context.h"

namespace mendavor::mail {

// One pass: sends each company's summary when it is due.
void send_due_weekly_summaries(const integrations::IntegrationsContext& context);

}  // namespace mendavor::mail
