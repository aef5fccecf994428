// The booking print of /api/v1/transactions: GET "/pdf?id=N" answers the booking as a one-page
// PDF for inline display (boeking-N.pdf). Its row stands in the transactions route table.
#pragma once

#include "api/reply.h"

namespace mendavor::api {

class RequestContext;

Reply download_booking_pdf(RequestContext& ctx);

}  // namespace mendavor::api
