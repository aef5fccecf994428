// The relations (customers and suppliers) under /api/v1/relations: the paged list, one relation,
// and create, update and delete through the approval gate for changes of master data.
#pragma once

namespace mendavor::api {

class Router;

void mount_relations(Router& router);

}  // namespace mendavor::api
