// IntegrationUpdate: the body of the integration update route. Every field is optional (absent or
// null: left as it is), except that `sync_journal_id` given as null clears the journal
// (`clear_sync_journal`); keys outside the list are ignored, a key given twice is refused.
// `credentials` holds secrets in clear: the route seals them before storing and never echoes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec_fwd.h"
#include "json/value.h"

namespace mendavor::integrations {

struct IntegrationUpdate {
  std::optional<std::string> name;
  std::optional<bool> enabled;
  std::optional<bool> sandbox;
  std::optional<json::Value> credentials;
  std::optional<json::Value> config;
  std::optional<std::string> sync_journal_id;
  bool clear_sync_journal = false;  // `sync_journal_id` was sent as null
  std::optional<std::int64_t> sync_interval_minutes;
};

}  // namespace mendavor::integrations

namespace mendavor::json {
MENDAVOR_JSON_RECORD(integrations::IntegrationUpdate);
}  // namespace mendavor::json
