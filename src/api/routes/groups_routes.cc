// Routes of the groups module.
#include "api/routes/groups_routes.h"

#include "api/request_context.h"
#include "api/router.h"
#include "core/permission_catalogue.h"
#include "json/writer.h"

namespace mendavor::api {
namespace {

Reply list_permission_catalogue(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/permissions", list_permission_catalogue},
};

// GET /permissions: the whole catalogue, {"items":[{"key","namespace","description"}, ...]} in
// catalogue order. Any admitted caller may read it; it uses no company and touches no database.
Reply list_permission_catalogue(RequestContext&) {
  static const std::string kBody = [] {
    json::Writer w;
    w.begin_object();
    w.key("items");
    w.begin_array();
    for (const PermissionEntry& entry : ALL_PERMISSIONS) {
      w.begin_object();
      w.key("key");
      w.string(entry.key);
      w.key("namespace");
      w.string(entry.ns);
      w.key("description");
      w.string(entry.description);
      w.end_object();
    }
    w.end_array();
    w.end_object();
    return std::move(w).take();
  }();
  return json_text_response(kBody);
}

}  // namespace

void mount_groups(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
