// The recurring booking sweep. Booking templates are not kept yet, so nothing is ever due.
#include "templates/recurring.h"

namespace mendavor::templates {

void run_recurring_bookings(const integrations::IntegrationsContext&) {}

}  // namespace mendavor::templates
