// DomainError to the API's error answer, and the diagnostic text of an error.
#include "api/error_response.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/validation.h"
#include "json/writer.h"
#include "storage/connection.h"

namespace mendavor::api {
namespace {

using Kind = DomainError::Kind;

constexpr std::string_view kLogTarget = "mendavor::api";

bool is_key_form(std::string_view message) {
  return message.size() >= 6 && message.starts_with("error.");
}

struct Param {
  std::string name;
  std::string text;     // a JSON string value...
  bool number = false;  // ...or, when set, the raw text of a JSON number
};

std::string error_body(std::string_view text, std::string_view key, const std::vector<Param>& params) {
  json::Writer w(64 + text.size() + key.size());
  w.begin_object();
  w.key("error");
  w.string(text);
  w.key("error_key");
  w.string(key);
  w.key("error_params");
  w.begin_object();
  for (const Param& p : params) {
    w.key(p.name);
    if (p.number) {
      w.raw_number(p.text);
    } else {
      w.string(p.text);
    }
  }
  w.end_object();
  w.end_object();
  return std::move(w).take();
}

std::string_view variant_name(Kind kind) {
  static constexpr std::string_view kNames[] = {
      "NotFound",    "AlreadyExists", "Validation", "PeriodClosed", "NotBalanced", "AuthFailed", "AccessDenied",
      "RateLimited", "Storage",       "Import",     "Export",       "Internal",    "Conflict",   "PeerFailed"};
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace

ErrorKey parse_error_key(std::string_view message) {
  ErrorKey result;
  if (!is_key_form(message)) {
    result.key = "error.validation";
    return result;
  }
  std::size_t bar = message.find('|');
  result.key = std::string(message.substr(0, bar));
  if (bar == std::string_view::npos) return result;
  std::string_view rest = message.substr(bar + 1);
  while (true) {
    std::size_t amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      std::string name(piece.substr(0, eq));
      std::string value(piece.substr(eq + 1));
      auto same =
          std::find_if(result.params.begin(), result.params.end(), [&](const auto& p) { return p.first == name; });
      if (same != result.params.end()) {
        same->second = std::move(value);
      } else {
        result.params.emplace_back(std::move(name), std::move(value));
      }
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return result;
}

namespace {

struct StorageAnswer {
  int status;
  std::string_view key;
  std::string_view text;
  std::chrono::seconds retry_after{0};  // zero: none
};

// A database failure the client can act on gets its own answer; any other stays the fixed 500.
StorageAnswer storage_answer(storage::StorageFault fault) {
  using storage::StorageFault;
  switch (fault) {
    case StorageFault::disk_full: return {507, "error.storage.disk_full", kDiskFullText};
    case StorageFault::busy: return {503, "error.storage.busy", kDatabaseBusyText, std::chrono::seconds{1}};
    case StorageFault::out_of_memory:
      return {503, "error.storage.out_of_memory", kOutOfMemoryText, std::chrono::seconds{5}};
    case StorageFault::file_gone: return {503, "error.storage.unavailable", kDatabaseGoneText};
    case StorageFault::other: break;
  }
  return {500, "error.storage", kStorageErrorText};
}

}  // namespace

http::Response into_error_response(DomainError error) {
  int status = 500;
  std::string key;
  std::string text;
  std::vector<Param> params;
  std::chrono::seconds retry_after{0};  // for a refusal that passes; zero: none
  const DomainError::Value& value = error.value();
  switch (error.kind()) {
    case Kind::NotFound:
    case Kind::AlreadyExists: {
      const bool missing = error.is(Kind::NotFound);
      status = missing ? 404 : 409;
      key = missing ? "error.not_found" : "error.already_exists";
      text = fmt::format("{} '{}' {}", error.entity(), error.id(), missing ? "not found" : "already exists");
      params = {{"entity", error.entity()}, {"id", error.id()}};
      break;
    }
    case Kind::Validation: {
      status = 400;
      ErrorKey parsed = parse_error_key(error.text());
      key = std::move(parsed.key);
      for (auto& [name, param] : parsed.params) params.push_back({std::move(name), std::move(param)});
      text = error.text();
      break;
    }
    case Kind::PeriodClosed: {
      const auto& period = std::get<static_cast<std::size_t>(Kind::PeriodClosed)>(value);
      status = 403;
      key = "error.period_closed";
      text = fmt::format("Period {} of year {} is closed", unsigned{period.period}, period.year);
      params = {{"year", std::to_string(period.year), true}, {"period", std::to_string(unsigned{period.period}), true}};
      break;
    }
    case Kind::NotBalanced: {
      const auto& totals = std::get<static_cast<std::size_t>(Kind::NotBalanced)>(value);
      status = 400;
      key = "error.not_balanced";
      std::string debit = totals.debit.to_string();
      std::string credit = totals.credit.to_string();
      text = fmt::format("Transaction not balanced: debit {} != credit {}", debit, credit);
      params = {{"debit", std::move(debit)}, {"credit", std::move(credit)}};
      break;
    }
    case Kind::AuthFailed:
      status = 401;
      key = is_key_form(error.text()) ? error.text() : "error.auth_failed";
      text = error.text();
      break;
    case Kind::AccessDenied:
      status = 403;
      key = "error.access_denied";
      text = error.text();
      break;
    case Kind::RateLimited:
      status = 429;
      key = "error.rate_limited";
      text = error.text();
      retry_after = error.retry_after();
      break;
    case Kind::Storage: {
      log::at(log::Level::error, kLogTarget, "Storage error: {}", error.text());
      StorageAnswer answer = storage_answer(storage::storage_fault(error));
      status = answer.status;
      key = answer.key;
      text = answer.text;
      retry_after = answer.retry_after;
      break;
    }
    case Kind::Import:
    case Kind::Export:
      status = 400;
      key = error.is(Kind::Import) ? "error.import" : "error.export";
      text = error.text();
      break;
    case Kind::Internal:
      log::at(log::Level::error, kLogTarget, "Internal error: {}", error.text());
      key = "error.internal";
      text = kInternalErrorText;
      break;
    case Kind::Conflict:
    case Kind::PeerFailed: {
      status = error.is(Kind::Conflict) ? 409 : 502;
      ErrorKey parsed = parse_error_key(error.key());
      key = std::move(parsed.key);
      for (auto& [name, param] : parsed.params) params.push_back({std::move(name), std::move(param)});
      text = error.text();
      break;
    }
  }
  http::Response response = json_text_response(error_body(text, key, params), status);
  // Every 429 says when to try again, so that a client need not guess, as does a database that is
  // busy for a moment; every 401 names the ways in.
  if (status == 429 && retry_after.count() < 1) retry_after = std::chrono::seconds{1};
  if (retry_after.count() > 0) response.headers.set("retry-after", std::to_string(retry_after.count()));
  if (status == 401) response.headers.set("www-authenticate", std::string(kAuthChallenge));
  return response;
}

http::Response failure_response(Failure failure) {
  if (const Refusal* refusal = failure.refusal()) return refusal_response(*refusal);
  return into_error_response(std::move(std::get<DomainError>(failure.value())));
}

std::string debug_domain_error(const DomainError& error) {
  std::string out(variant_name(error.kind()));
  const DomainError::Value& value = error.value();
  switch (error.kind()) {
    case Kind::NotFound:
    case Kind::AlreadyExists:
      out += " { entity: ";
      append_debug_quoted(out, error.entity());
      out += ", id: ";
      append_debug_quoted(out, error.id());
      out += " }";
      break;
    case Kind::PeriodClosed: {
      const auto& p = std::get<static_cast<std::size_t>(Kind::PeriodClosed)>(value);
      out += fmt::format(" {{ year: {}, period: {} }}", p.year, unsigned{p.period});
      break;
    }
    case Kind::NotBalanced: {
      const auto& t = std::get<static_cast<std::size_t>(Kind::NotBalanced)>(value);
      out += fmt::format(" {{ debit: {}, credit: {} }}", t.debit.to_string(), t.credit.to_string());
      break;
    }
    case Kind::Internal: {
      out += "(Error { message: ";
      append_debug_quoted(out, error.text());
      out += ", causes: [";
      for (std::size_t i = 0; i < error.causes().size(); ++i) {
        if (i > 0) out += ", ";
        append_debug_quoted(out, error.causes()[i]);
      }
      out += "] })";
      break;
    }
    case Kind::Conflict:
    case Kind::PeerFailed:
      out += " { key: ";
      append_debug_quoted(out, error.key());
      out += ", text: ";
      append_debug_quoted(out, error.text());
      out += " }";
      break;
    default:
      out.push_back('(');
      append_debug_quoted(out, error.text());
      out.push_back(')');
  }
  return out;
}

http::Response json_text_response(std::string json, int status) {
  http::Response response;
  response.status = status;
  response.headers.add("content-type", std::string(kJsonContentType));
  response.body = std::move(json);
  return response;
}

http::Response object_response(std::initializer_list<std::pair<std::string_view, json::Value>> members, int status) {
  json::Writer w;
  w.begin_object();
  for (const auto& [name, value] : members) {
    w.key(name);
    w.value(value);
  }
  w.end_object();
  return json_text_response(std::move(w).take(), status);
}

http::Response refusal_response(const Refusal& refusal) {
  http::Response response;
  response.status = refusal.status;
  response.headers.add("content-type", std::string(kRefusalContentType));
  response.body = refusal.body;
  return response;
}

}  // namespace mendavor::api
