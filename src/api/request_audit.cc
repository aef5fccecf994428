// The request audit layer (a pass-through until the audit trail records requests).
#include "api/request_audit.h"

namespace mendavor::api {

http::Response audit_mutating_request(const AppState&, http::Request& request, const Next& next) {
  return next(request);
}

}  // namespace mendavor::api
