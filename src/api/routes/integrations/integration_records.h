// The body of the integration create route (POST /api/v1/integrations): the company and the new
// integration (integrations/integration_changes.h), in one flat object.
#pragma once

#include <optional>
#include <string>

#include "integrations/integration_changes.h"
#include "json/codec_fwd.h"

namespace mendavor::api::integration_routes {

struct CreatePayload {
  std::optional<std::string> company_id;        // absent or null: the query's, else "default"
  integrations::IntegrationCreate integration;  // sandbox absent: false, null refused; credentials required,
                                                // null is the value null; sync_interval_minutes absent: 15
};

}  // namespace mendavor::api::integration_routes

namespace mendavor::json {
MENDAVOR_JSON_RECORD(api::integration_routes::CreatePayload);
}  // namespace mendavor::json
