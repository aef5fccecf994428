// Permission: what a write route of the route table declares about the permission key it checks.
// The router refuses a write route that declares nothing (router.h); the request context checks
// the key where the handler names the company it acts on (request_context.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace mendavor::api {

struct Permission {
  enum class Scope : std::uint8_t {
    Undeclared,  // a read route: reads keep their own checks
    Company,     // `key` in the company the request acts on; installation administrators pass
    Default,     // `key` through the caller's groups of company `default` (session users only)
    None,        // no key; `reason` says what guards the route instead
  };
  Scope scope = Scope::Undeclared;
  std::string_view key;
  std::string_view reason;
  // A route that creates the company it names when missing; every other route refuses a company
  // that does not exist (NotFound "Company") before it reads or writes anything.
  bool creates_company = false;
  // A second key that allows the route as well (Company scope only): the private mark of a
  // booking, which both "client.tag_private" and "booking.update" allow.
  std::string_view alternative_key;

  bool has_key() const { return scope == Scope::Company || scope == Scope::Default; }
};

constexpr Permission key_in_company(std::string_view key) {
  return {Permission::Scope::Company, key, {}};
}
constexpr Permission key_in_default(std::string_view key) {
  return {Permission::Scope::Default, key, {}};
}
constexpr Permission no_key(std::string_view reason) {
  return {Permission::Scope::None, {}, reason};
}
constexpr Permission or_key_in_company(Permission permission, std::string_view alternative) {
  permission.alternative_key = alternative;
  return permission;
}
constexpr Permission creating_company(Permission permission) {
  permission.creates_company = true;
  return permission;
}

// POST, PUT, DELETE and PATCH: the methods whose routes must declare a Permission.
bool is_write_method(std::string_view method);

}  // namespace mendavor::api
