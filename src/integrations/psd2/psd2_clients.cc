// The Tink and Yapily clients.
#include "integrations/psd2/psd2_clients.h"

#include <fmt/format.h>

#include "crypto/base64.h"
#include "crypto/random.h"
#include "integrations/consent_link.h"
#include "integrations/provider_http.h"
#include "json/json.h"

namespace mendavor::integrations {

// Builds the Tink and Yapily clients from a context's credentials and sends their consent and
// identity requests. Each builder copies the secrets into a plain struct that the request
// functions take as an argument, so no state is kept between calls. Each request goes through a
// newly built provider HTTP client, whose failures are passed on unchanged, and JSON answers are
// checked field by field before a value is returned. Tink's code exchange carries its secret in
// the form body, Yapily's requests in the Basic header.
IntegrationResult<TinkClient> tink_client_from_context(const SyncContext& context) {
  auto id = required_credential(context.credentials, "client_id");
  if (!id) return fail(std::move(id).error());
  auto secret = required_credential(context.credentials, "client_secret");
  if (!secret) return fail(std::move(secret).error());
  TinkClient client{std::string(kTinkApiBase), std::string(kTinkLinkBase), std::move(*id), std::move(*secret)};
  if (auto mock = mock_base_url(context.config, "tink")) client = with_tink_base_url(std::move(client), *mock);
  return client;
}

TinkClient with_tink_base_url(TinkClient client, std::string_view address) {
  client.api_base = std::string(address);
  client.link_base = std::string(address);
  return client;
}

IntegrationResult<YapilyClient> yapily_client_from_context(const SyncContext& context) {
  auto id = required_credential(context.credentials, "application_id");
  if (!id) return fail(std::move(id).error());
  auto secret = required_credential(context.credentials, "application_secret");
  if (!secret) return fail(std::move(secret).error());
  YapilyClient client{std::string(kYapilyApiBase), std::move(*id), std::move(*secret)};
  // The mock is looked up after the credentials, so a mocked client still needs both of them.
  if (auto mock = mock_base_url(context.config, "yapily")) client.base = std::move(*mock);
  return client;
}

// Basic authentication splits at the first colon, so an application id must not hold one. Id "a"
// with secret "b" gives "Basic YTpi".
std::string yapily_basic_auth(const YapilyClient& client) {
  return "Basic " + crypto::base64_encode(client.application_id + ":" + client.application_secret);
}

std::string tink_authorization_link(const TinkClient& client, std::string_view state, std::string_view redirect_uri,
                                    std::string_view market) {
  return build_tink_authorize_url({client.link_base, client.client_id}, state, redirect_uri, market);
}

IntegrationResult<std::string> exchange_tink_code(const TinkClient& client, std::string_view code,
                                                  std::string_view redirect_uri) {
  // The values are percent-encoded because a raw & or = in a code or secret would break the form
  // into other fields. OAuth 2.0 expects redirect_uri to equal the one sent in the authorization
  // link.
  http_client::HttpRequest request{
      .method = "POST",
      .url = client.api_base + "/api/v1/oauth/token",
      .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
      .body = fmt::format("code={}&client_id={}&client_secret={}&grant_type=authorization_code&redirect_uri={}",
                          percent_encode(code), percent_encode(client.client_id), percent_encode(client.client_secret),
                          percent_encode(redirect_uri))};
  auto answer = build_provider_http_client().send_for_json(std::move(request), "Tink token-exchange");
  if (!answer) return fail(std::move(answer).error());
  // Valid JSON that is not an object is treated as a missing token, so find is called on objects
  // only.
  const json::Value* token = answer->is_object() ? answer->find("access_token") : nullptr;
  if (token == nullptr || !token->is_string()) return fail(IntegrationError::provider("no access_token in response"));
  return token->as_string();
}

IntegrationResult<AccountAuthRequest> create_account_auth_request(const YapilyClient& client,
                                                                  std::string_view institution_id,
                                                                  std::string_view callback) {
  // A new user id is drawn for each request, so repeated consents of one account holder do not
  // share an applicationUserId.
  auto user = crypto::new_uuid_v4_simple();
  if (!user) return fail(IntegrationError::crypto("random id: " + user.error().message()));
  json::Value body = json::Value::object();
  body.set("applicationUserId", "mendavor-" + *user);
  body.set("institutionId", institution_id);
  body.set("callback", callback);
  http_client::HttpRequest request{
      .method = "POST",
      .url = client.base + "/account-auth-requests",
      .headers = {{"Authorization", yapily_basic_auth(client)}, {"Content-Type", "application/json"}},
      .body = json::to_string(body)};
  auto answer = build_provider_http_client().send_for_json(std::move(request), "Yapily /account-auth-requests");
  if (!answer) return fail(std::move(answer).error());
  auto id = json_text_at(*answer, "/data/id");
  if (!id) return fail(IntegrationError::provider("no data.id in response"));
  auto url = json_text_at(*answer, "/data/authorisationUrl");
  if (!url) return fail(IntegrationError::provider("no authorisationUrl"));
  return AccountAuthRequest{std::move(*id), std::move(*url)};
}

std::string yapily_callback_address(std::string_view redirect_uri, std::string_view state) {
  // The fragment is split off first, because a parameter placed after '#' would stay in the
  // browser and not reach the server. With state "s1", "/cb?x=1#top" becomes
  // "/cb?x=1&state=s1#top" and "/cb" becomes "/cb?state=s1". Without a '#', find gives npos and
  // substr takes the whole text.
  const std::size_t fragment = redirect_uri.find('#');
  const std::string_view address = redirect_uri.substr(0, fragment);
  const std::string_view tail = fragment == std::string_view::npos ? std::string_view() : redirect_uri.substr(fragment);
  // Only the part before the fragment is searched, so a '?' inside the fragment does not count as
  // a query.
  const char joint = address.find('?') == std::string_view::npos ? '?' : '&';
  return fmt::format("{}{}state={}{}", address, joint, percent_encode(state), tail);
}

IntegrationResult<void> check_yapily_identity(const YapilyClient& client) {
  http_client::HttpRequest request{.url = client.base + "/me",
                                   .headers = {{"Authorization", yapily_basic_auth(client)}}};
  // Plain send leaves the status to be judged here, which lets 401 be told apart as wrong
  // credentials; the body of a 2xx answer is not parsed.
  auto answer = build_provider_http_client().send(std::move(request));
  if (!answer) return fail(std::move(answer).error());
  if (answer->status >= 200 && answer->status <= 299) return {};
  if (answer->status == 401) {
    return fail(IntegrationError::invalid_credentials("Yapily wees de application credentials af (401)"));
  }
  // Other statuses, 403 among them, are reported as provider trouble, not as bad credentials.
  return fail(provider_status_error("Yapily /me", answer->status, answer->body));
}

}  // namespace mendavor::integrations
