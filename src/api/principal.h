// Principal: who is calling, resolved once per request by the authentication layer and attached
// to the request's extensions. Every helper that needs the caller (company access, permissions,
// limiter keys, the acting user) reads this value; no handler reads credentials from headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http/request.h"

namespace mendavor::api {

struct Principal {
  enum class Kind : std::uint8_t {
    Anonymous,  // a public path or a path outside the API: no credentials were looked at
    Session,    // an unexpired, verified session of an active user
    ApiKey,     // an active API key of an active user
  };

  Kind kind = Kind::Anonymous;
  std::string user_id;         // Session and ApiKey: the acting user
  std::string session_digest;  // Session: the id of the `sessions` row (SHA-256 of the presented id)
  std::string api_key_id;      // ApiKey: the id of the `api_keys` row
  std::string key_company;     // ApiKey: the company the key is bound to; empty when it is bound to none
  // The client's network address as far as the server can vouch for it (client_address.h):
  // the socket peer, or what a configured trusted proxy forwarded. Set for every API request.
  std::string address;
  // What the gate's lookup found of the user, for the checks after it in the same request: whether
  // they are an installation administrator (nullopt: not looked up), a company they reach, and
  // whether that company exists.
  std::optional<bool> installation_admin;
  std::optional<std::string> reached_company;
  bool reached_company_exists = false;

  bool has_user() const { return kind != Kind::Anonymous; }
};

// The principal attached to `request`, or an anonymous principal without address when the
// authentication layer has not run (requests built by hand in tests).
const Principal& principal_of(const http::Request& request);

}  // namespace mendavor::api
