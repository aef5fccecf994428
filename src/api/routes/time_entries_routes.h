// Time registration under /api/v1/time-entries: GET / (the company's entries, newest first, with
// their minutes and the recommended activity names), POST / (register an entry), GET /summary
// (minutes and entries per activity) and DELETE /{id}.
#pragma once

namespace mendavor::api {

class Router;

void mount_time_entries(Router& router);

}  // namespace mendavor::api
