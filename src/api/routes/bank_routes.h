// The bank module under /api/v1/bank: the statement import (/parse) into the staging inbox, the
// inbox itself (/staging, /staging/count, /staging/dismiss) and the CSV profiles (/profiles,
// /profiles/delete).
#pragma once

namespace mendavor::api {

class Router;

void mount_bank(Router& router);

}  // namespace mendavor::api
