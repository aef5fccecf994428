// The scheduled integration syncs: one pass over the enabled integrations whose sync is due.
#pragma once

#include "integrations/context.h"

namespace mendavor::integrations {

// Runs the due syncs with the trigger "scheduled". Nothing is due until integrations exist.
void run_due_integration_syncs(const IntegrationsContext& context);

}  // namespace mendavor::integrations
