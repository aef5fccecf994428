// The trial-balance upload of /api/v1/journals: POST "/parse-saldibalans" takes an xlsx file (and
// optionally a JSON `config` part) as multipart/form-data and answers the sheet's analysis with a
// proposed opening booking. Writes nothing. Its row stands in the journals route table.
#pragma once

#include "api/reply.h"

namespace mendavor::api {

class RequestContext;

Reply parse_saldibalans(RequestContext& ctx);

}  // namespace mendavor::api
