// The shape check of an OpenAPI 3.1 document (openapi_shape.h).
#include "api_reference/openapi_shape.h"

#include "json/writer.h"

#include <algorithm>
#include <array>
#include <set>

namespace mendavor::testing {
namespace {

// Walks a parsed OpenAPI document and collects one line of text per finding instead of stopping at
// the first. run() checks the top-level members, then goes down through path_item and operation to
// the parameters and responses, and last follows the references of the whole document. The steps
// share state: schemes() has to fill the declared scheme names before requirements() looks them
// up, and the operation ids gather across all paths. A ShapeCheck serves one run, since run()
// moves the list of findings out.
constexpr std::array<std::string_view, 8> kOperations = {"get",     "put",  "post",  "delete",
                                                         "options", "head", "patch", "trace"};
constexpr std::array<std::string_view, 4> kPathItemFields = {"summary", "description", "servers", "parameters"};
constexpr std::array<std::string_view, 4> kParameterPlaces = {"path", "query", "header", "cookie"};

bool is_text(const json::Value* value) {
  return value != nullptr && value->is_string() && !value->as_string().empty();
}

// Takes "default", or three characters starting with 1 to 5 followed by digits or capital X: "404"
// and "2XX" pass, "600", "20" and "2xx" do not. The size test comes first, so key[0] and substr(1)
// have something to read.
bool is_status_key(const std::string& key) {
  if (key == "default") return true;
  if (key.size() != 3 || key[0] < '1' || key[0] > '5') return false;
  return std::ranges::all_of(key.substr(1), [](char c) { return (c >= '0' && c <= '9') || c == 'X'; });
}

// For "/api/v1/bank/{id}" the brace opens at 13 and closes at 16, so substr(14, 2) gives "id". A
// brace that is never closed ends the search with the names found so far.
std::set<std::string> template_names(std::string_view path) {
  std::set<std::string> names;
  for (std::size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
    std::size_t close = path.find('}', open);
    if (close == std::string_view::npos) break;
    names.emplace(path.substr(open + 1, close - open - 1));
  }
  return names;
}

class ShapeCheck {
 public:
  explicit ShapeCheck(const json::Value& document) : document_(document) {}

  // Callable only on an rvalue, because the last line empties problems_ into the result.
  std::vector<std::string> run() && {
    if (!document_.is_object()) return {"(document): not an object"};
    const json::Value* version = document_.find("openapi");
    if (!is_text(version) || !version->as_string().starts_with("3.1.")) problem("openapi", "not \"3.1.x\"");
    info();
    // Must come before the requirements here and those of the operations: with scheme_names_ still
    // empty, every named scheme would be reported as undeclared.
    schemes();
    if (const json::Value* security = document_.find("security")) requirements(*security, "security");
    const json::Value* paths = document_.find("paths");
    if (paths == nullptr || !paths->is_object()) {
      problem("paths", "missing or not an object");
    } else {
      for (const auto& [path, item] : paths->as_object()) path_item(path, item);
    }
    references(document_, "(document)");
    return std::move(problems_);
  }

 private:
  // Every "$ref" below `value` names a place of this document ("#/components/schemas/Error").
  void references(const json::Value& value, const std::string& at) {
    if (value.is_array()) {
      for (const json::Value& element : value.as_array()) references(element, at);
    } else if (value.is_object()) {
      for (const auto& [key, member] : value.as_object()) {
        // A "$ref" that is not a string is a finding too; the type test stands first so that
        // as_string() is asked only of a string.
        if (key == "$ref" && (!member.is_string() || !resolves(member.as_string()))) {
          problem(at, "the reference " + json::to_string(member) + " leads nowhere");
        }
        // The place grows by one key per level and drops the "(document)" root, as in
        // "paths./api/v1/bank/list.get". Elements of an array keep the place of the array, without
        // an index.
        references(member, at == "(document)" ? key : at + "." + key);
      }
    }
  }

  // Follows the reference key by key from the root: "#/components/schemas/Error" looks up
  // "components", then "schemas" in that, then "Error". A missing key, or a step into something
  // that is not an object, leaves `here` null and ends the loop. Only objects are entered, so a
  // reference into an array does not resolve.
  bool resolves(std::string_view reference) const {
    if (!reference.starts_with("#/")) return false;
    const json::Value* here = &document_;
    for (std::string_view rest = reference.substr(2); here != nullptr;) {
      std::size_t slash = rest.find('/');
      here = here->is_object() ? here->find(rest.substr(0, slash)) : nullptr;
      // The last segment has no slash after it and was looked up whole just above; going on would
      // add npos + 1 to the prefix.
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    return here != nullptr;
  }

  void info() {
    const json::Value* info = document_.find("info");
    if (info == nullptr || !info->is_object()) return problem("info", "missing or not an object");
    if (!is_text(info->find("title"))) problem("info.title", "missing");
    if (!is_text(info->find("version"))) problem("info.version", "missing");
  }

  void schemes() {
    const json::Value* components = document_.find("components");
    const json::Value* schemes = components && components->is_object() ? components->find("securitySchemes") : nullptr;
    // Declaring no schemes is no finding in itself; it shows only when a requirement names one.
    if (schemes == nullptr || !schemes->is_object()) return;
    for (const auto& [name, scheme] : schemes->as_object()) {
      if (!scheme.is_object() || !is_text(scheme.find("type"))) problem("securitySchemes." + name, "has no type");
      // A scheme without a type still counts as declared, so one mistake is not reported again at
      // each requirement that uses it.
      scheme_names_.insert(name);
    }
  }

  void requirements(const json::Value& security, const std::string& at) {
    if (!security.is_array()) return problem(at, "not an array");
    for (const json::Value& requirement : security.as_array()) {
      // Ends the check of this list, while an undeclared name below is noted and the loop goes on.
      if (!requirement.is_object()) return problem(at, "a requirement is not an object");
      for (const auto& [name, scopes] : requirement.as_object()) {
        if (!scheme_names_.contains(name)) problem(at, "names the undeclared scheme " + name);
      }
    }
  }

  void path_item(const std::string& path, const json::Value& item) {
    if (!path.starts_with('/')) problem(path, "does not start with /");
    if (!item.is_object()) return problem(path, "not an object");
    std::size_t operations = 0;
    for (const auto& [key, value] : item.as_object()) {
      if (std::ranges::find(kOperations, key) != kOperations.end()) {
        operation(path, key, value);
        // Counts the operation even when operation() found faults in it, so "has no operation"
        // means that no method key is present.
        ++operations;
      } else if (std::ranges::find(kPathItemFields, key) == kPathItemFields.end() && !key.starts_with("x-")) {
        problem(path, "unknown member " + key);
      }
    }
    if (operations == 0) problem(path, "has no operation");
  }

  void operation(const std::string& path, const std::string& method, const json::Value& op) {
    const std::string at = path + " " + method;
    if (!op.is_object()) return problem(at, "not an object");
    // The id is compared in its written JSON form, so an id that is not a string can be compared
    // and printed as well. insert() returns false in `second` when an earlier operation, on this
    // path or another, already used it.
    if (const json::Value* id = op.find("operationId"); id && !operation_ids_.insert(json::to_string(*id)).second) {
      problem(at, "repeats the operationId " + json::to_string(*id));
    }
    std::set<std::string> path_params = parameters(at, op.find("parameters"));
    // Compares the sets both ways: a `{id}` without its parameter and a path parameter without its
    // segment are both found.
    if (path_params != template_names(path)) problem(at, "path parameters do not match the path template");
    responses(at, op.find("responses"));
    if (const json::Value* body = op.find("requestBody")) {
      const json::Value* content = body->is_object() ? body->find("content") : nullptr;
      if (content == nullptr || !content->is_object() || content->as_object().empty())
        problem(at + " requestBody", "has no content");
    }
    if (const json::Value* security = op.find("security")) requirements(*security, at + " security");
  }

  // The names of the path parameters.
  std::set<std::string> parameters(const std::string& at, const json::Value* list) {
    std::set<std::string> in_path;
    if (list == nullptr) return in_path;
    // The comma runs problem() first and then returns the still empty set.
    if (!list->is_array()) return problem(at + " parameters", "not an array"), in_path;
    for (const json::Value& parameter : list->as_array()) {
      const json::Value* name = parameter.find("name");
      const json::Value* in = parameter.find("in");
      if (!is_text(name) || !is_text(in) ||
          std::ranges::find(kParameterPlaces, in->as_string()) == kParameterPlaces.end()) {
        problem(at + " parameters", "a parameter lacks a name or a valid in");
        // A skipped parameter does not reach in_path, so a path parameter with a faulty name or
        // place also shows up as a template mismatch in operation().
        continue;
      }
      const json::Value* schema = parameter.find("schema");
      if (schema == nullptr || !schema->is_object()) problem(at + " parameter " + name->as_string(), "has no schema");
      if (in->as_string() != "path") continue;
      const json::Value* required = parameter.find("required");
      if (required == nullptr || !required->is_bool() || !required->as_bool()) {
        problem(at + " parameter " + name->as_string(), "a path parameter must be required");
      }
      // The name is added even if "required" is wrong, which keeps that finding from causing a
      // template mismatch too.
      in_path.insert(name->as_string());
    }
    return in_path;
  }

  void responses(const std::string& at, const json::Value* responses) {
    if (responses == nullptr || !responses->is_object() || responses->as_object().empty()) {
      return problem(at, "has no responses");
    }
    for (const auto& [status, response] : responses->as_object()) {
      if (!is_status_key(status)) problem(at + " responses", "the key " + status + " is no status");
      // A reference to a shared answer is checked where the reference is resolved.
      if (response.is_object() && response.find("$ref") != nullptr) continue;
      const json::Value* description = response.is_object() ? response.find("description") : nullptr;
      // An empty description is accepted here, unlike the title and version in info(), which go
      // through is_text.
      if (description == nullptr || !description->is_string())
        problem(at + " responses " + status, "has no description");
    }
  }

  void problem(const std::string& at, std::string_view what) { problems_.push_back(at + ": " + std::string(what)); }

  // Held by reference: the document has to outlive the check, which it does in
  // openapi_shape_problems, where the check is a temporary of one statement.
  const json::Value& document_;
  std::set<std::string> scheme_names_;
  std::set<std::string> operation_ids_;
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> openapi_shape_problems(const json::Value& document) {
  return ShapeCheck(document).run();
}

}  // namespace mendavor::testing
