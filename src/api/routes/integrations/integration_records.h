// The body of the integration create route (POST /api/v1/integrations).
//
// `credentials` holds the provider's secrets in clear: the route seals them before anything is
// stored and never echoes them; wipe them when done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec_fwd.h"
#include "json/value.h"

namespace mendavor::api::integration_routes {

struct CreatePayload {
  std::optional<std::string> company_id;  // absent or null: the query's, else "default"
  std::string provider;
  std::string name;
  bool sandbox = false;     // absent: false; null refused
  json::Value credentials;  // required; null is the value null
  json::Value config;       // absent: {}
  std::optional<std::string> sync_journal_id;
  std::int64_t sync_interval_minutes = 15;  // absent: 15; null refused
};

}  // namespace mendavor::api::integration_routes

namespace mendavor::json {
MENDAVOR_JSON_RECORD(api::integration_routes::CreatePayload);
}  // namespace mendavor::json
