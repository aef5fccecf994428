// The requests of the PSD2 consent routes: the start body and the callback's query.
#pragma once

#include <optional>
#include <string>

#include "integrations/psd2/psd2_consent_flow.h"
#include "json/codec_fwd.h"

namespace mendavor::api::integration_routes {

// POST /psd2/start-consent; also read from its array form [company_id, id, bank_id, market?].
struct StartConsentBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  std::string id;                         // the integration
  std::string bank_id;
  std::optional<std::string> market;  // absent or null: "NL"
};

}  // namespace mendavor::api::integration_routes

namespace mendavor::json {
MENDAVOR_JSON_RECORD(api::integration_routes::StartConsentBody);
// GET /psd2/callback?state=&code=&error=: `state` required, the others optional.
MENDAVOR_JSON_RECORD(integrations::Psd2CallbackQuery);
}  // namespace mendavor::json
