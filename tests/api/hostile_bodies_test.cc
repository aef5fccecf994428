// Every route of the API, sent bodies that no route can use, by an installation administrator who
// passes every key: an unusable body is the caller's fault, so no route may answer it with 500.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api_router.h"
#include "api/router.h"
#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

// The route that ends the process.
bool is_left_out(const Endpoint& endpoint) {
  return endpoint.path.ends_with("/settings/restart");
}

// The route's pattern with every `{name}` segment filled in.
std::string concrete_path(const Endpoint& endpoint) {
  std::string path;
  for (std::size_t at = 0; at < endpoint.path.size();) {
    std::size_t open = endpoint.path.find('{', at);
    if (open == std::string::npos) {
      path += endpoint.path.substr(at);
      break;
    }
    path += endpoint.path.substr(at, open - at) + "1";
    at = endpoint.path.find('}', open) + 1;
  }
  return path;
}

struct HostileBody {
  std::string name;
  std::string content_type;
  std::string body;
};

const std::vector<HostileBody> kBodies = {
    {"broken JSON", "application/json", "{\"a\": "},
    {"an empty object", "application/json", "{}"},
    {"a JSON array", "application/json", "[1, \"x\", null]"},
    {"no body", "", ""},
    {"a multipart body without parts", "multipart/form-data; boundary=xyz", "--xyz--\r\n"},
    {"a multipart part of junk", "multipart/form-data; boundary=xyz",
     "--xyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n\r\n\x01\x02junk\r\n--xyz--\r\n"},
};

class HostileBodiesTest : public ApiTest {};

TEST_F(HostileBodiesTest, NoRouteAnswersAnUnusableBodyWith500) {
  const std::string admin_id = add_user("admin", {{"default", "Admin"}});
  Router routes;
  mount_api_routes(routes);
  for (const Endpoint* endpoint : routes.endpoints()) {
    if (is_left_out(*endpoint)) continue;
    const std::string target = concrete_path(*endpoint) + "?company_id=default";
    for (const HostileBody& body : kBodies) {
      // A fresh login each time: logging out or changing the password ends the sessions before.
      auto admin = session_header(add_session(admin_id));
      auto request = make_request(endpoint->method, target, {admin}, body.body);
      if (!body.content_type.empty()) request.headers.add("content-type", body.content_type);
      auto response = call(std::move(request));
      EXPECT_NE(response.status, 500) << endpoint->method << " " << target << " with " << body.name << ": "
                                      << response.body;
    }
  }
}

}  // namespace
}  // namespace mendavor::api::testing
