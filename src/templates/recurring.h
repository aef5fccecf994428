// Recurring bookings: the sweep that books every recurring template that is due.
#pragma once

#include "integrations/context.h"

namespace mendavor::templates {

// One sweep over the companies' recurring templates; reports nothing to the caller.
void run_recurring_bookings(const integrations::IntegrationsContext& context);

}  // namespace mendavor::templates
