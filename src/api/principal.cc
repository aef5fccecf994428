// The principal of a request.
#include "api/principal.h"

namespace mendavor::api {

const Principal& principal_of(const http::Request& request) {
  static const Principal kAnonymous;
  const Principal* principal = request.extensions.get<Principal>();
  return principal ? *principal : kAnonymous;
}

}  // namespace mendavor::api
