// The scheduled sync pass.
#include "integrations/scheduler.h"

namespace mendavor::integrations {

void run_due_integration_syncs(const IntegrationsContext&) {}

}  // namespace mendavor::integrations
