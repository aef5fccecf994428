// Loading and checking the module files of the API reference (reference_set.h).
#include "api_reference/reference_set.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "api_reference/field_types.h"
#include "json/json.h"

namespace mendavor::api_reference {
namespace {

constexpr std::string_view kApiPrefix = "/api/v1";
constexpr std::array kMethods = {std::string_view("GET"), std::string_view("POST"), std::string_view("PUT"),
                                 std::string_view("DELETE"), std::string_view("PATCH")};
constexpr std::array kBodyTypes = {std::string_view("json"), std::string_view("multipart"), std::string_view("text"),
                                   std::string_view("binary")};

bool one_of(std::string_view value, std::span<const std::string_view> allowed) {
  return std::ranges::find(allowed, value) != allowed.end();
}

// A generated client names its call after the id, so it must be an identifier in every language:
// a lower-case ASCII letter, then ASCII letters and digits.
bool is_operation_id(const json::Value& id) {
  if (!id.is_string() || id.as_string().empty()) return false;
  const std::string& text = id.as_string();
  return std::islower(static_cast<unsigned char>(text.front())) &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; });
}

// Walks one document and collects "<file>: <place>: <what>" lines.
class FormCheck {
 public:
  explicit FormCheck(std::string_view file_name) : file_name_(file_name) {}

  void module(const json::Value& document) {
    if (!object(document, "(document)")) return;
    keys(document, "(document)", {"prefix", "title", "summary", "notes", "routes"});
    text(document, "(document)", "prefix", true);
    text(document, "(document)", "title", true);
    text(document, "(document)", "summary", true);
    if (const json::Value* notes = document.find("notes")) string_array(*notes, "notes");
    const json::Value* routes = document.find("routes");
    if (routes == nullptr || !routes->is_array()) return problem("routes", "missing or not an array");
    for (std::size_t i = 0; i < routes->as_array().size(); ++i) {
      route(routes->as_array()[i], "routes[" + std::to_string(i) + "]");
    }
  }

  std::vector<std::string> take() && { return std::move(problems_); }

 private:
  void route(const json::Value& route, const std::string& at) {
    if (!object(route, at)) return;
    keys(route, at,
         {"method", "path", "operation_id", "summary", "path_params", "query", "body", "response", "errors"});
    if (const json::Value* method = route.find("method");
        method == nullptr || !method->is_string() || !one_of(method->as_string(), kMethods)) {
      problem(at + ".method", "missing or not one of GET, POST, PUT, DELETE, PATCH");
    }
    if (const json::Value* path = route.find("path");
        path == nullptr || !path->is_string() || !path->as_string().starts_with(kApiPrefix)) {
      problem(at + ".path", "missing or not a path under /api/v1");
    }
    if (const json::Value* id = route.find("operation_id"); id && !is_operation_id(*id)) {
      problem(at + ".operation_id", "not a lowerCamelCase name (a verb first: \"bookTransaction\")");
    }
    text(route, at, "summary", true);
    if (const json::Value* params = route.find("path_params")) fields(*params, at + ".path_params");
    if (const json::Value* query = route.find("query")) fields(*query, at + ".query");
    if (const json::Value* body = route.find("body")) request_body(*body, at + ".body");
    const json::Value* response = route.find("response");
    if (response == nullptr) return problem(at + ".response", "missing");
    answer(*response, at + ".response");
    if (const json::Value* errors = route.find("errors")) error_list(*errors, at + ".errors");
  }

  void request_body(const json::Value& body, const std::string& at) {
    if (!object(body, at)) return;
    keys(body, at, {"type", "fields", "note"});
    const json::Value* type = body.find("type");
    if (type == nullptr || !type->is_string() || !one_of(type->as_string(), kBodyTypes)) {
      problem(at + ".type", "missing or not one of json, multipart, text, binary");
    }
    if (const json::Value* list = body.find("fields")) fields(*list, at + ".fields");
    text(body, at, "note", false);
  }

  void answer(const json::Value& response, const std::string& at) {
    if (!object(response, at)) return;
    keys(response, at, {"status", "type", "shape", "example", "fields", "forms", "map"});
    status(response, at);
    const json::Value* type = response.find("type");
    if (type == nullptr || !type->is_string() || !is_response_type(type->as_string())) {
      problem(at + ".type",
              "missing or not one of json, pdf, csv, xml, xlsx, zip, text, html, binary, sqlite, sql, document, none");
    }
    text(response, at, "shape", false);
    if (const json::Value* list = response.find("fields")) fields(*list, at + ".fields");
    if (const json::Value* list = response.find("forms")) forms(*list, at + ".forms");
    if (const json::Value* member = response.find("map")) field(*member, at + ".map");
  }

  // The forms of an answer that comes in more than one: each says when it is given and its own fields.
  void forms(const json::Value& list, const std::string& at) {
    if (!list.is_array() || list.as_array().size() < 2) return problem(at, "not an array of two forms or more");
    for (std::size_t i = 0; i < list.as_array().size(); ++i) {
      const json::Value& form = list.as_array()[i];
      std::string here = at + "[" + std::to_string(i) + "]";
      if (!object(form, here)) continue;
      keys(form, here, {"when", "fields"});
      text(form, here, "when", true);
      const json::Value* own = form.find("fields");
      if (own == nullptr)
        problem(here + ".fields", "missing");
      else
        fields(*own, here + ".fields");
    }
  }

  void error_list(const json::Value& errors, const std::string& at) {
    if (!errors.is_array()) return problem(at, "not an array");
    for (std::size_t i = 0; i < errors.as_array().size(); ++i) {
      const json::Value& error = errors.as_array()[i];
      std::string here = at + "[" + std::to_string(i) + "]";
      if (!object(error, here)) continue;
      keys(error, here, {"status", "key", "text", "when"});
      status(error, here);
      bool has_key = error.find("key") != nullptr, has_text = error.find("text") != nullptr;
      if (has_key == has_text) problem(here, "needs exactly one of key and text");
      text(error, here, "key", false);
      text(error, here, "text", false);
      if (const json::Value* key = error.find("key");
          key && key->is_string() && !key->as_string().starts_with("error.")) {
        problem(here + ".key", "an error key starts with \"error.\"");
      }
      text(error, here, "when", true);
    }
  }

  void fields(const json::Value& list, const std::string& at) {
    if (!list.is_array()) return problem(at, "not an array");
    for (std::size_t i = 0; i < list.as_array().size(); ++i)
      field(list.as_array()[i], at + "[" + std::to_string(i) + "]");
  }

  void field(const json::Value& field, const std::string& at) {
    if (!object(field, at)) return;
    keys(field, at, {"name", "type", "required", "nullable", "default", "description", "fields", "forms", "map"});
    text(field, at, "name", true);
    text(field, at, "description", true);
    const json::Value* type = field.find("type");
    if (type == nullptr || !type->is_string() || !parse_field_type(type->as_string())) {
      return problem(at + ".type", "missing or not a known type");
    }
    for (std::string_view flag : {"required", "nullable"}) {
      if (const json::Value* value = field.find(flag); value && !value->is_bool())
        problem(at + "." + std::string(flag), "not true or false");
    }
    if (const json::Value* value = field.find("default");
        value && !value->is_string() && !value->is_number() && !value->is_bool()) {
      problem(at + ".default", "not a string, number or boolean");
    }
    if (const json::Value* nested = field.find("fields")) {
      if (!parse_field_type(type->as_string())->has_fields())
        problem(at + ".fields", "only for object or array<object>");
      fields(*nested, at + ".fields");
    }
    if (const json::Value* member = field.find("map")) {
      if (type->as_string() != "object") problem(at + ".map", "only for object");
      this->field(*member, at + ".map");
    }
    if (const json::Value* list = field.find("forms")) {
      if (!parse_field_type(type->as_string())->has_fields())
        problem(at + ".forms", "only for object or array<object>");
      forms(*list, at + ".forms");
    }
  }

  void status(const json::Value& object, const std::string& at) {
    const json::Value* status = object.find("status");
    auto code = status ? status->as_i64() : std::nullopt;
    if (!code || *code < 100 || *code > 599) problem(at + ".status", "missing or not an HTTP status");
  }

  bool object(const json::Value& value, const std::string& at) {
    if (!value.is_object()) problem(at, "not an object");
    return value.is_object();
  }

  void keys(const json::Value& object, const std::string& at, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : object.as_object()) {
      if (std::ranges::find(allowed, key) == allowed.end()) problem(at, "unknown member \"" + key + "\"");
    }
  }

  void text(const json::Value& object, const std::string& at, std::string_view key, bool required) {
    const json::Value* value = object.find(key);
    if (value == nullptr) {
      if (required) problem(at + "." + std::string(key), "missing");
    } else if (!value->is_string() || value->as_string().empty()) {
      problem(at + "." + std::string(key), "not a non-empty string");
    }
  }

  void string_array(const json::Value& list, const std::string& at) {
    bool strings =
        list.is_array() && std::ranges::all_of(list.as_array(), [](const json::Value& v) { return v.is_string(); });
    if (!strings) problem(at, "not an array of strings");
  }

  void problem(const std::string& at, std::string_view what) {
    problems_.push_back(std::string(file_name_) + ": " + at + ": " + std::string(what));
  }

  std::string_view file_name_;
  std::vector<std::string> problems_;
};

// The module file `path`, or the problems that keep it out.
std::variant<ModuleFile, std::vector<std::string>> load_module_file(const std::filesystem::path& path) {
  const std::string file_name = path.filename().string();
  auto text = read_text_file(path);
  if (!text) return std::vector{file_name + ": cannot be read"};
  auto document = json::parse(*text, {.reject_duplicate_keys = true});
  if (!document) return std::vector{file_name + ": not JSON: " + document.error().text()};
  std::vector<std::string> problems = form_problems(*document, file_name);
  std::string slug = path.stem().string();
  if (problems.empty() && module_slug(document->find("prefix")->as_string()) != slug) {
    problems.push_back(file_name + ": prefix " + document->find("prefix")->as_string() + " belongs in " +
                       module_slug(document->find("prefix")->as_string()) + ".json");
  }
  if (!problems.empty()) return problems;
  return ModuleFile{std::move(slug), std::move(*document)};
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string module_slug(std::string_view prefix) {
  if (prefix == kApiPrefix) return "questions";
  std::string slug(prefix.substr(std::min(prefix.size(), kApiPrefix.size() + 1)));
  std::ranges::replace(slug, '/', '-');
  return slug;
}

std::vector<std::string> form_problems(const json::Value& document, std::string_view file_name) {
  FormCheck check(file_name);
  check.module(document);
  return std::move(check).take();
}

ReferenceSet load_reference_folder(const std::filesystem::path& folder) {
  ReferenceSet set;
  std::error_code ec;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json") paths.push_back(entry.path());
  }
  std::ranges::sort(paths);
  for (const auto& path : paths) {
    auto loaded = load_module_file(path);
    if (auto* problems = std::get_if<std::vector<std::string>>(&loaded)) {
      set.problems.insert(set.problems.end(), problems->begin(), problems->end());
    } else {
      set.modules.push_back(std::move(std::get<ModuleFile>(loaded)));
    }
  }
  return set;
}

}  // namespace mendavor::api_reference
