// RequestContext: what a route handler gets. The shared state, the request, the caller's
// Principal, the path below the module prefix with its captures, and short forms of the readers
// and of the request-context helpers, so that a handler reads as: read, check, call, answer.
//
//   Reply get_group(RequestContext& ctx) {
//     auto query = TRY(ctx.query<GroupQuery>());                        // 400 plain text on a bad query
//     auto company = TRY(ctx.require_company_access(query.company_id)); // 403 JSON when not reached
//     TRY(ctx.require_permission(company, "admin.groups"));
//     auto group = TRY(load_group(ctx.pool(), company, TRY(ctx.param("id"))));
//     return json_response(group);
//   }
//
// One context per request, used on the handler's thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/app_state.h"
#include "api/parse_gate.h"
#include "api/principal.h"
#include "api/rate_limiter.h"
#include "api/reply.h"
#include "api/request_readers.h"
#include "api/route_permission.h"
#include "core/result.h"
#include "http/request.h"

namespace mendavor::api {

// Validation "error.query_field|field={key}&use={name}" for the first key of `query` that the
// route does not read (`reads` false) while it reads another name of the same sibling group:
// year/fiscal_year, from/date_from, to/date_to. Nothing otherwise.
std::optional<DomainError> misnamed_query_field(std::string_view query,
                                                const std::function<bool(std::string_view)>& reads);

class RequestContext {
 public:
  // `path` is the request path without the module prefix ("/" for the prefix itself); `names`
  // and `values` are the route's `{name}` captures and the raw segments they matched;
  // `permission` is what the route's row declares.
  RequestContext(const AppState& state, http::Request& request, std::string_view path,
                 std::span<const std::string> names, std::span<const std::string_view> values,
                 Permission permission = {})
      : state_(state), request_(request), path_(path), names_(names), values_(values), permission_(permission) {}

  const AppState& state() const { return state_; }
  storage::Pool& pool() const { return state_.pool.pool(); }
  const ledger::Books& storage() const { return state_.pool; }
  http::Request& request() const { return request_; }
  const Principal& principal() const { return principal_of(request_); }
  std::string_view path() const { return path_; }

  // ---- reading the request (refusals carry the exact status and plain text of request_readers.h)

  // The capture `{name}` percent-decoded and converted to V ("Invalid URL: ..." refusals). A
  // route with one capture names it in its messages as a single value, with several by name.
  template <class V = std::string>
  ReadResult<V> param(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] != name) continue;
      PathPlaceholder placeholder{
          names_[i], names_.size() > 1 ? PathPlaceholder::Style::ByName : PathPlaceholder::Style::Single, i};
      return read_path_value<V>(values_[i], placeholder);
    }
    return std::unexpected(path_refusal("no capture named `" + std::string(name) + "`"));
  }
  // The capture as it stands in the target (still percent-encoded); nullopt when there is none.
  std::optional<std::string_view> raw_param(std::string_view name) const;

  // The query string read into the record T. A key that T does not read while it reads a sibling
  // name for the same thing (`year` where T reads `fiscal_year`) is refused as misnamed_query_field
  // says, rather than ignored and answered with the default; other unknown keys are ignored.
  template <class T>
  std::expected<T, Failure> query() const {
    auto record = read_query_record<T>(request_.query);
    if (!record) return std::unexpected(Failure(std::move(record.error())));
    const auto& fields = json::Codec<T>::desc().fields;
    auto reads = [&](std::string_view name) {
      return std::ranges::any_of(fields, [&](const auto& field) { return field.name == name; });
    };
    if (auto misnamed = misnamed_query_field(request_.query, reads)) return std::unexpected(Failure(*misnamed));
    return std::move(*record);
  }
  // The JSON body read into the record T (415, 413, 400, 422 refusals). A route whose row sets a
  // larger body limit passes the same limit here.
  template <class T>
  ReadResult<T> body(std::size_t max_bytes = kMaxBodyBytes) const {
    if (request_.body_over_limit) return std::unexpected(body_too_large());
    return read_json_record<T>(request_.header("content-type"), request_.body, max_bytes);
  }
  // The JSON body when there is a fitting one; nothing otherwise.
  template <class T>
  std::optional<T> optional_body() const {
    if (request_.body_over_limit) return std::nullopt;
    return read_optional_json_record<T>(request_.header("content-type"), request_.body);
  }

  // ---- the request-context helpers (permissions.h, rate_limiter.h) for this request

  // The company the handler acts on: `company` trimmed, "default" when absent or blank, once the
  // caller reaches it and it exists. On a write route this is where the route's declared
  // permission is checked, in this order: a `default` key (require_global_permission), company
  // access, a company key (require_key_in_company), and on every route but the one that creates a
  // company, that the company exists (NotFound "Company"), all before the handler reads or
  // writes anything. Only a caller who reaches the id (an installation administrator reaches
  // every id) learns that it does not exist; everybody else is refused access first. Right after
  // company access, a POST, PUT or DELETE of a user read-only in that company is refused
  // (AccessDenied "error.access_denied.read_only"; read_only_forbids in permissions.h).
  Result<std::string> require_company_access(std::optional<std::string_view> company) const;
  // The same for `company` exactly as sent (not trimmed; blank stays blank).
  Result<std::string> require_exact_company_access(std::string_view company) const;
  // The same for a `company_id` as sent, "default" only when it is absent.
  Result<std::string> require_sent_company_access(const std::optional<std::string>& company) const;
  std::optional<std::string> current_user_id() const;
  Result<void> require_permission(std::string_view company_id, std::string_view key) const;
  Result<void> require_company_member(std::string_view company_id) const;
  Result<std::string> require_global_permission(std::string_view key) const;
  // The operation limiter's guard: RateLimited with the scope's text when this client is over.
  Result<void> limit_operation(const OperationScope& scope) const;
  // The start of a costly upload parse, held until the slot goes. A user who belongs to no
  // company is refused first (AccessDenied "error.access_denied.no_company"): such an account
  // could otherwise hold the slots every bookkeeper shares. Then one of the parse slots
  // (RateLimited "error.upload.busy" when all are taken, which counts nothing against the caller),
  // and only then the operation limiter's count of `scope` (its refusal gives the slot back), so a
  // caller refused as busy is never refused as over the limit for those attempts.
  Result<ParseGate::Slot> enter_costly_parse(const OperationScope& scope) const;
  // The same for a parse that the operation limiter does not count.
  Result<ParseGate::Slot> enter_costly_parse() const;
  // One of the slots (process and caller, parse_gate.h) held while the handler waits on an outside
  // service, so that a hung service never holds every thread of the caller's lane; RateLimited
  // "error.upload.busy" when they are taken.
  Result<ParseGate::Slot> enter_peer_call() const;
  // The integrations master key, which seals stored secrets (TOTP secrets, the SMTP password).
  // Failure: Internal when the server started without one (the start-up always loads it; only a
  // hand-built state lacks it).
  Result<const secrets::MasterKey*> master_key() const;

 private:
  // NotFound ("Company", the id) unless a company has the id; what the gate found of it when it
  // judged the same company.
  Result<void> require_existing_company(std::string_view company) const;

  const AppState& state_;
  http::Request& request_;
  std::string_view path_;
  std::span<const std::string> names_;
  std::span<const std::string_view> values_;
  Permission permission_;
};

}  // namespace mendavor::api
