// The bookings module under /api/v1/transactions: list, read, change, review.
#pragma once

namespace mendavor::api {

class Router;

void mount_transactions(Router& router);

}  // namespace mendavor::api
