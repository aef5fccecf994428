// The register lookup: the number, the request and the reading of the answer.
#include "company_register/kvk_lookup.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/validation.h"
#include "http_client/reason_phrase.h"
#include "json/json.h"
#include "json/utf8.h"
#include "storage/settings.h"

namespace mendavor::company_register {
namespace {

constexpr std::size_t kKeptBodyCharacters = 200;

// The first `count` characters (Unicode scalar values) of `bytes` read as lossy UTF-8, with "&"
// written as U+FF06: the error mapping splits parameters at "&".
std::string kept_body(std::string_view bytes, std::size_t count) {
  const std::string text = json::utf8_lossy(bytes);
  std::string kept;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    std::uint32_t code_point = json::next_code_point(text, pos);
    json::append_utf8(kept, code_point == '&' ? 0xFF06 : code_point);
  }
  return kept;
}

std::string_view refusal_key(int status) {
  if (status == 401 || status == 403) return "error.kvk.api_key_invalid";
  if (status == 404) return "error.kvk.not_found";
  return "error.kvk.lookup_failed";
}

const json::Value* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? value : nullptr;
}

const json::Value* non_empty_array(const json::Value* value) {
  return value != nullptr && value->is_array() && !value->as_array().empty() ? value : nullptr;
}

// The first result: "resultaten" at the top, else under "_embedded".
const json::Value* first_result(const json::Value& answer) {
  const json::Value* list = non_empty_array(answer.find("resultaten"));
  if (list == nullptr) {
    if (const json::Value* embedded = answer.find("_embedded")) list = non_empty_array(embedded->find("resultaten"));
  }
  return list != nullptr ? &list->as_array().front() : nullptr;
}

// The visiting address ("type" exactly "bezoekadres"), else the first one.
const json::Value* chosen_address(const json::Value& result) {
  const json::Value* addresses = non_empty_array(result.find("adressen"));
  if (addresses == nullptr) return nullptr;
  for (const json::Value& address : addresses->as_array()) {
    const json::Value* type = address.find("type");
    if (type != nullptr && type->is_string() && type->as_string() == "bezoekadres") return &address;
  }
  return &addresses->as_array().front();
}

// An integer in decimal, a string as it is; anything else is no house number.
std::string house_number(const json::Value* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return value->as_string();
  if (auto small = value->as_i64()) return std::to_string(*small);
  if (auto large = value->as_u64()) return std::to_string(*large);
  return {};
}

void copy_string(json::Value& out, std::string_view out_key, const json::Value& from, std::string_view key) {
  if (const json::Value* value = string_member(from, key)) out.set(std::string(out_key), *value);
}

void add_address(json::Value& out, const json::Value& address) {
  if (const json::Value* street = string_member(address, "straatnaam")) {
    std::string number = house_number(address.find("huisnummer"));
    out.set("straat", number.empty() ? street->as_string() : street->as_string() + " " + number);
  }
  copy_string(out, "postcode", address, "postcode");
  copy_string(out, "plaats", address, "plaats");
  copy_string(out, "land", address, "land");
}

}  // namespace

Result<KvkRegister> configured_kvk_register(storage::Pool& pool, const secrets::MasterKey& master_key) {
  KvkRegister register_service;
  register_service.api_key = TRY(secrets::read_secret_setting(pool, master_key, "default", "kvk_api_key", ""));
  if (register_service.api_key.empty()) return fail(DomainError::validation("error.kvk.api_key_missing"));
  register_service.url = storage::get_setting(pool, "default", "kvk_api_url", kDefaultKvkApiUrl);
  return register_service;
}

Result<std::string> check_kvk_number(std::optional<std::string_view> nr) {
  std::string_view number = trim_white_space(nr.value_or(""));
  if (number.size() != 8 || number.find_first_not_of("0123456789") != std::string_view::npos) {
    return fail(DomainError::validation("error.kvk.invalid_number"));
  }
  return std::string(number);
}

Result<json::Value> ask_kvk_register(const KvkRegister& register_service, std::string_view number) {
  std::string_view base = register_service.url;
  while (base.ends_with('/')) base.remove_suffix(1);
  http_client::HttpRequest request{.url = fmt::format("{}?kvkNummer={}", base, number),
                                   .headers = {{"apikey", register_service.api_key}}};
  auto answer = http_client::send_request(request, register_service.limits);
  if (!answer) {
    log::warn("kvk lookup failed: {}", answer.error());
    return fail(DomainError::peer_failed("error.kvk.unreachable", "The company register could not be reached"));
  }
  if (answer->status < 200 || answer->status > 299) {
    return fail(DomainError::validation(fmt::format("{}|status={}&body={}", refusal_key(answer->status),
                                                    http_client::status_text(answer->status),
                                                    kept_body(answer->body, kKeptBodyCharacters))));
  }
  auto parsed = json::parse(answer->body);
  if (!parsed) {
    log::warn("kvk parse: {}", parsed.error().text());
    return fail(
        DomainError::peer_failed("error.kvk.unreadable_answer", "The company register's answer could not be read"));
  }
  return parse_kvk_answer(*parsed, number);
}

json::Value parse_kvk_answer(const json::Value& answer, std::string_view number) {
  json::Value out = json::Value::object();
  out.set("kvk_nummer", number);
  const json::Value* result = first_result(answer);
  if (result == nullptr) return out;
  if (const json::Value* name = string_member(*result, "handelsnaam")) {
    out.set("naam", *name);
  } else {
    copy_string(out, "naam", *result, "naam");
  }
  copy_string(out, "rechtsvorm", *result, "rechtsvorm");
  if (const json::Value* address = chosen_address(*result)) add_address(out, *address);
  return out;
}

}  // namespace mendavor::company_register
