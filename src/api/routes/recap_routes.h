// The recap of changes under /api/v1/recap: what happened in a company since the caller last
// looked (counts and the list of other changes), and the mark that the caller has seen it.
#pragma once

namespace mendavor::api {

class Router;

void mount_recap(Router& router);

}  // namespace mendavor::api
