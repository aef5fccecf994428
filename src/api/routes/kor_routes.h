// The small-business scheme (KOR) under /api/v1/kor: the status against the threshold, and
// switching the scheme on and off.
#pragma once

namespace mendavor::api {

class Router;

void mount_kor(Router& router);

}  // namespace mendavor::api
