// Header and query readings of the API core.
#include "api/request_headers.h"

namespace mendavor::api {

bool is_readable_header_value(std::string_view value) {
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

std::optional<std::string_view> readable_header(const http::Request& request, std::string_view name) {
  auto value = request.header(name);
  if (!value || !is_readable_header_value(*value)) return std::nullopt;
  return value;
}

std::optional<std::string_view> bearer_token(const http::Request& request) {
  auto value = readable_header(request, "authorization");
  if (!value || !value->starts_with(kBearerPrefix)) return std::nullopt;
  return value->substr(kBearerPrefix.size());
}

std::optional<std::string> session_id_from_headers(const http::Request& request) {
  if (auto token = bearer_token(request)) return std::string(*token);
  if (auto id = readable_header(request, "x-session-id")) return std::string(*id);
  return std::nullopt;
}

std::optional<std::string_view> named_company(std::string_view raw_query) {
  constexpr std::string_view kKey = "company_id=";
  while (true) {
    std::size_t amp = raw_query.find('&');
    std::string_view piece = raw_query.substr(0, amp);
    if (piece.starts_with(kKey)) return piece.substr(kKey.size());
    if (amp == std::string_view::npos) return std::nullopt;
    raw_query.remove_prefix(amp + 1);
  }
}

std::string_view requested_company(std::string_view raw_query) {
  return named_company(raw_query).value_or(kDefaultCompany);
}

}  // namespace mendavor::api
