// The routes of the bookings module under /api/v1/transactions.
#include "api/routes/transactions_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_transactions(Router&) {}

}  // namespace mendavor::api
