// The clients of the two PSD2 bank-data aggregators, Tink and Yapily: how they are built from an
// integration's credentials and configuration, and every request they send except the transaction
// pages (psd2_import.h): Tink's consent link and code exchange, Yapily's account-authorisation
// request and identity check.
//
// A client is built per operation and holds secrets: never log it. The requests block for at most
// the provider time limit each (provider_http.h) and fail by its rules. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "integrations/integration_error.h"
#include "integrations/provider.h"

namespace mendavor::integrations {

inline constexpr std::string_view kTinkApiBase = "https://api.tink.com";
inline constexpr std::string_view kTinkLinkBase = "https://link.tink.com/1.0";
inline constexpr std::string_view kYapilyApiBase = "https://api.yapily.com";

struct TinkClient {
  std::string api_base;   // no trailing slash
  std::string link_base;  // Tink Link, the consent pages
  std::string client_id;
  std::string client_secret;
};

struct YapilyClient {
  std::string base;  // no trailing slash
  std::string application_id;
  std::string application_secret;
};

// The Tink client of the context: `client_id` and `client_secret` must be non-empty JSON strings
// (else InvalidCredentials "client_id missing" / "client_secret missing", the id checked first);
// an allowed `mock_base_url` (provider_http.h) replaces both bases.
IntegrationResult<TinkClient> tink_client_from_context(const SyncContext& context);
// The client with api_base and link_base both set to `address`.
TinkClient with_tink_base_url(TinkClient client, std::string_view address);

// The Yapily client of the context: `application_id` and `application_secret` as above
// ("application_id missing" / "application_secret missing"); `mock_base_url` replaces the base.
IntegrationResult<YapilyClient> yapily_client_from_context(const SyncContext& context);
// "Basic " + base64(application_id + ":" + application_secret).
std::string yapily_basic_auth(const YapilyClient& client);

// link_base + "/authorize/?client_id=..&redirect_uri=..&market=..&state=..&scope=accounts:read,transactions:read",
// the four values percent-encoded. Sends nothing.
std::string tink_authorization_link(const TinkClient& client, std::string_view state, std::string_view redirect_uri,
                                    std::string_view market);

// POST {api_base}/api/v1/oauth/token (form: code, client_id, client_secret, grant_type
// authorization_code, redirect_uri): the access token. Failure: Network; Provider "Tink
// token-exchange returned ...", "parse JSON: ...", "no access_token in response".
IntegrationResult<std::string> exchange_tink_code(const TinkClient& client, std::string_view code,
                                                  std::string_view redirect_uri);

struct AccountAuthRequest {
  std::string id;                 // /data/id
  std::string authorisation_url;  // /data/authorisationUrl
};

// POST {base}/account-auth-requests with {"applicationUserId": "mendavor-" + 32 hex digits of a new
// UUID, "institutionId", "callback"}. Failure: Crypto when no UUID can be drawn; Network; Provider
// "Yapily /account-auth-requests returned ...", "parse JSON: ...", "no data.id in response", "no
// authorisationUrl".
IntegrationResult<AccountAuthRequest> create_account_auth_request(const YapilyClient& client,
                                                                  std::string_view institution_id,
                                                                  std::string_view callback);

// The callback address given to Yapily: `redirect_uri` with the consent's state added as the query
// parameter `state` ("?state=" or, when the address has a query already, "&state="), so that the
// browser's return names its consent.
std::string yapily_callback_address(std::string_view redirect_uri, std::string_view state);

// GET {base}/me: the Yapily connection test. 2xx succeeds; 401 is InvalidCredentials "Yapily wees
// de application credentials af (401)"; another status Provider "Yapily /me returned ...".
IntegrationResult<void> check_yapily_identity(const YapilyClient& client);

}  // namespace mendavor::integrations
