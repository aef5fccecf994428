// Recurring bookings: the sweep that books every recurring template that is due.
#pragma once

#include "secrets/context.h"

namespace mendavor::templates {

// One sweep over the companies' recurring templates; reports nothing to the caller.
void run_recurring_bookings(const secrets::SecretsContext& context);

}  // namespace mendavor::templates
