// The OpenAPI 3.1 document of the reference (openapi.h).
#include "api_reference/openapi.h"

#include <array>
#include <cctype>

#include "api_reference/field_types.h"
#include "json/json.h"

namespace mendavor::api_reference {
namespace {

// The target of this reference is the `Error` entry that openapi_document puts under
// components/schemas. Renaming one without the other leaves every reference to it unresolved.
constexpr std::string_view kErrorSchemaRef = "#/components/schemas/Error";
// Taken off only when an operation id is built. The keys under `paths` keep the full path, which
// fits the server url "/".
constexpr std::string_view kApiPathPrefix = "/api/v1";

// The text is taken by value and changed in place. The cast to unsigned char matters because
// std::tolower is undefined for a negative char. OpenAPI spells the methods of a path item in
// lower case, so "GET" has to become "get".
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// For members that must be there: the result of find is dereferenced unchecked, so an optional
// member is looked up with find and tested first. The reference points into `object` and lives no
// longer than it does.
const std::string& text_of(const json::Value& object, std::string_view key) {
  return object.find(key)->as_string();
}

// Builds an object literal from key and value pairs. The elements of an initializer_list are
// const, so each value is copied out here; a std::move at the call saves only the copy into the
// list.
json::Value object_of(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Value out = json::Value::object();
  for (const auto& [key, value] : members) out.set(std::string(key), value);
  return out;
}

// Whether `value` is of the JSON type the field's kind writes.
bool fits_kind(const json::Value& value, FieldType::Kind kind) {
  using Kind = FieldType::Kind;
  // Kinds not listed answer false, and that is what keeps a default of theirs in its written form
  // in typed_default.
  switch (kind) {
    case Kind::Integer:
    case Kind::Number: return value.is_number();
    case Kind::Boolean: return value.is_bool();
    case Kind::Object: return value.is_object();
    case Kind::StringArray:
    case Kind::IntegerArray:
    case Kind::ObjectArray:
    case Kind::RowArray: return value.is_array();
    default: return false;
  }
}

// A default as the field's own type where the text reads as one ("2025" of an integer -> 2025,
// "[]" of an array -> []). A text of a string field stays a text.
json::Value typed_default(const json::Value& value, const FieldType& type) {
  // Only a text can stand for a value of another type. A number, boolean, null or array is already
  // typed and passes through.
  if (!value.is_string()) return value;
  auto parsed = json::parse(value.as_string());
  // Both tests are needed: the text must be JSON and of the field's kind. For an integer field
  // "2025" becomes 2025, while "today" does not parse and "[]" parses to the wrong kind, so both
  // stay texts.
  return parsed && fits_kind(*parsed, type.kind) ? *parsed : value;
}

// Declared ahead because the schema builders call each other: fields_schema calls field_schema for
// each field, which comes back here for nested fields, directly or through forms_schema.
json::Value fields_schema(const json::Value& fields);

// Lets `schema` hold null as well: its type becomes [type, "null"] (and null joins an enum).
void allow_null(json::Value& schema) {
  // A schema of forms has no `type` of its own to widen, so null becomes one more choice. The
  // other choices are object schemas, so null matches exactly one of them, as oneOf demands.
  if (json::Value* choices = schema.find("oneOf")) {
    choices->push_back(object_of({{"type", "null"}}));
    return;
  }
  json::Value& type = *schema.find("type");
  // The new array is built from a copy of the old type before the assignment replaces it: "string"
  // becomes ["string", "null"].
  type = json::Value(json::Value::Array{type, json::Value("null")});
  // An enum limits the values whatever the type says, so without null in the list a null would
  // still be rejected.
  if (json::Value* values = schema.find("enum")) values->push_back(nullptr);
}

// A value of several forms (an answer, or an object tagged by its `type`): exactly one of them,
// each with the common fields and its own.
json::Value forms_schema(const json::Value* common, const json::Value& forms) {
  json::Value choices = json::Value::array();
  for (const json::Value& form : forms.as_array()) {
    // Each form starts from a fresh copy of the common fields, so the fields of one form do not
    // leak into the next. With no common fields it starts from an empty list.
    json::Value fields = common ? *common : json::Value::array();
    for (const json::Value& field : form.find("fields")->as_array()) fields.push_back(field);
    json::Value schema = fields_schema(fields);
    schema.set("description", text_of(form, "when"));
    choices.push_back(std::move(schema));
  }
  return object_of({{"oneOf", std::move(choices)}});
}

// Turns one described field into its schema, recursing through nested fields, forms and maps. The
// type text must be one parse_field_type can read, as its result is used unchecked. Of `forms`,
// `map` and `fields` the first one present decides the shape; `fields` beside `forms` are the
// common fields of the forms.
json::Value field_schema(const json::Value& field) {
  FieldType type = *parse_field_type(text_of(field, "type"));
  json::Value schema = type_schema(type);
  if (const json::Value* forms = field.find("forms")) {
    json::Value choices = forms_schema(field.find("fields"), *forms);
    // In an array of objects the choice is made per element, so it goes under `items` and the
    // array around it stays. For a single object the choice replaces the whole schema.
    if (type.kind == FieldType::Kind::ObjectArray) {
      schema.set("items", std::move(choices));
    } else {
      schema = std::move(choices);
    }
  } else if (const json::Value* member = field.find("map")) {
    // The names of the members are data and cannot be listed as properties; one schema describes
    // the value behind any name.
    schema.set("additionalProperties", field_schema(*member));
  } else if (const json::Value* nested = field.find("fields")) {
    json::Value members = fields_schema(*nested);
    // The nested properties belong to the element of an array but to the object itself otherwise.
    // For an array of objects type_schema must already have supplied `items`.
    json::Value& target = type.kind == FieldType::Kind::ObjectArray ? *schema.find("items") : schema;
    for (auto& [key, value] : members.as_object()) {
      // Merges `properties` and, where present, `required` into the target. The target keeps the
      // type it got from type_schema, along with whatever else that set.
      if (key != "type") target.set(key, value);
    }
  }
  // Comes after the shape is settled, because allow_null has to see whether the schema ended up
  // with `oneOf` or with a `type`.
  if (const json::Value* nullable = field.find("nullable"); nullable && nullable->as_bool()) allow_null(schema);
  schema.set("description", text_of(field, "description"));
  if (const json::Value* value = field.find("default")) schema.set("default", typed_default(*value, type));
  return schema;
}

// An object schema whose properties are `fields`, the required ones listed.
json::Value fields_schema(const json::Value& fields) {
  json::Value properties = json::Value::object();
  json::Value required = json::Value::array();
  for (const json::Value& field : fields.as_array()) {
    properties.set(text_of(field, "name"), field_schema(field));
    if (const json::Value* flag = field.find("required"); flag && flag->as_bool())
      required.push_back(text_of(field, "name"));
  }
  json::Value schema = object_of({{"type", "object"}, {"properties", std::move(properties)}});
  // With no required field the key is left out altogether rather than written as an empty list.
  if (!required.as_array().empty()) schema.set("required", std::move(required));
  return schema;
}

// One entry of an operation's `parameters`; `in` is "path" or "query". Name, description and the
// required flag belong to the parameter itself, the rest of the field to its schema.
json::Value parameter(const json::Value& field, std::string_view in) {
  const json::Value* required = field.find("required");
  json::Value out = object_of({{"name", text_of(field, "name")}, {"in", in}});
  // OpenAPI demands `required: true` of a path parameter, so the field's own flag counts only for
  // the query.
  out.set("required", in == "path" || (required && required->as_bool()));
  out.set("description", text_of(field, "description"));
  json::Value schema = field_schema(field);
  // The description already stands on the parameter, so the copy in the schema goes. field_schema
  // always sets one, so the search finds an element and erase is not handed the end iterator.
  schema.as_object().erase(
      std::ranges::find_if(schema.as_object(), [](const auto& m) { return m.first == "description"; }));
  out.set("schema", std::move(schema));
  return out;
}

// The names of the path's `{name}` segments, in order.
std::vector<std::string> path_captures(std::string_view path) {
  // For "/api/v1/bank/{id}" the result is "id" alone, without the braces. A brace that is never
  // closed ends the scan and keeps the names found so far.
  std::vector<std::string> names;
  for (std::size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
    std::size_t close = path.find('}', open);
    if (close == std::string_view::npos) break;
    names.emplace_back(path.substr(open + 1, close - open - 1));
  }
  return names;
}

// Accepts a null list, so a caller can pass the result of find straight in. The pointer returned
// points into that list.
const json::Value* field_named(const json::Value* fields, std::string_view name) {
  if (fields == nullptr) return nullptr;
  for (const json::Value& field : fields->as_array()) {
    if (text_of(field, "name") == name) return &field;
  }
  return nullptr;
}

// Every capture of the path (described or not), then the described query fields.
json::Value parameters(const RouteEntry& entry) {
  // The path decides which path parameters appear and in what order; the description only supplies
  // their details. A described parameter that is no capture of the path is therefore left out.
  json::Value out = json::Value::array();
  const json::Value* described = entry.described ? entry.described->find("path_params") : nullptr;
  for (const std::string& name : path_captures(text_of(entry.listed, "path"))) {
    const json::Value* field = field_named(described, name);
    // Has the members parameter() and field_schema() read unchecked, so an undescribed capture
    // takes the same way as a described one.
    json::Value fallback = object_of({{"name", name}, {"type", "string"}, {"description", "Not yet described."}});
    out.push_back(parameter(field ? *field : fallback, "path"));
  }
  const json::Value* query = entry.described ? entry.described->find("query") : nullptr;
  if (query) {
    for (const json::Value& field : query->as_array()) out.push_back(parameter(field, "query"));
  }
  return out;
}

json::Value body_schema(const json::Value& body) {
  const std::string& type = text_of(body, "type");
  if (type == "text") return object_of({{"type", "string"}});
  if (type == "binary") return object_of({{"type", "string"}, {"format", "binary"}});
  const json::Value* fields = body.find("fields");
  // What remains is a JSON body. Without listed fields the schema says only that it is an object
  // and leaves its members open.
  return fields ? fields_schema(*fields) : object_of({{"type", "object"}});
}

json::Value request_body(const json::Value& body) {
  json::Value out = json::Value::object();
  if (const json::Value* note = body.find("note")) out.set("description", *note);
  // A description that has a body at all makes that body mandatory.
  out.set("required", true);
  out.set("content", object_of({{media_type(text_of(body, "type")), object_of({{"schema", body_schema(body)}})}}));
  return out;
}

// The success answer. A JSON answer whose shape is a JSON text carries it as its example; any
// other shape describes the answer in words, beside the answer's own `example` when it has one.
json::Value success_answer(const json::Value& response) {
  const std::string& type = text_of(response, "type");
  const json::Value* shape = response.find("shape");
  std::optional<json::Value> example;
  if (auto parsed = json::parse(shape && type == "json" ? std::string_view(shape->as_string()) : "")) example = *parsed;
  // A shape that parsed becomes the example, and the description falls back to "Success."; a shape
  // in words, such as "[{...}]", is itself the description.
  json::Value out = object_of({{"description", shape && !example ? *shape : json::Value("Success.")}});
  if (const json::Value* own = response.find("example"); own && !example) example = *own;
  // An answer without a body keeps its description and gets no `content`.
  if (type == "none") return out;
  const json::Value* fields = response.find("fields");
  const json::Value* forms = response.find("forms");
  // With forms, the plain fields become the part common to all of them. With neither, the schema
  // stays an empty object, which accepts any value.
  json::Value schema = forms ? forms_schema(fields, *forms) : fields ? fields_schema(*fields) : json::Value::object();
  // An answer that is an object of names the data chooses, every member alike.
  if (const json::Value* member = response.find("map")) {
    schema = object_of({{"type", "object"}, {"additionalProperties", field_schema(*member)}});
  }
  // An answer shown as a list ("[{...}]") is a JSON array whose elements have the fields.
  if (shape && shape->as_string().starts_with('['))
    schema = object_of({{"type", "array"}, {"items", std::move(schema)}});
  // Comes last of the schema steps, so it overrides whatever fields, map or list shape was worked
  // out above: an answer that is not JSON is described as bytes.
  if (type != "json") schema = object_of({{"type", "string"}, {"format", "binary"}});
  json::Value media = object_of({{"schema", std::move(schema)}});
  if (example) media.set("example", std::move(*example));
  json::Value content = json::Value::object();
  // A type may be served under several media types; each gets the same schema and example.
  for (std::string_view name : answer_media_types(type)) content.set(std::string(name), media);
  out.set("content", std::move(content));
  return out;
}

// The bodies of an error status: the JSON error answer for keyed errors, plain text for refusals.
json::Value error_content(const json::Value& errors) {
  json::Value content = json::Value::object();
  for (const json::Value& error : errors.as_array()) {
    // Setting a media type again only rewrites the same schema, so five keyed errors and one
    // refusal still give two entries.
    if (error.find("key") != nullptr) {
      content.set("application/json", object_of({{"schema", object_of({{"$ref", kErrorSchemaRef}})}}));
    } else {
      content.set("text/plain", object_of({{"schema", object_of({{"type", "string"}})}}));
    }
  }
  return content;
}

// The answers by status: the success, then the errors grouped by status with their keys.
json::Value responses(const json::Value& route) {
  json::Value out = json::Value::object();
  const json::Value& response = *route.find("response");
  // The status is written as a JSON number, so 200 becomes the key "200". The keys must have this
  // unquoted form, because add_shared_answers looks them up by texts such as "401".
  out.set(json::to_string(*response.find("status")), success_answer(response));
  const json::Value* errors = route.find("errors");
  if (errors == nullptr) return out;
  for (const json::Value& error : errors->as_array()) {
    std::string status = json::to_string(*error.find("status"));
    json::Value* answer = out.find(status);
    // The first error of a status opens its entry with an empty description and an empty
    // `x-errors`; later ones of that status add to the same entry.
    if (answer == nullptr)
      answer = &out.set(status, object_of({{"description", ""}, {"x-errors", json::Value::array()}}));
    std::string what = error.find("key") ? text_of(error, "key") : "plain text \"" + text_of(error, "text") + "\"";
    std::string& description = answer->find("description")->as_string();
    // Two errors of one status read "key: when; key: when". The separator depends on the
    // description being empty, which is why the entry starts with "".
    description += (description.empty() ? "" : "; ") + what + ": " + text_of(error, "when");
    // An error that shares the status of the success lands on the success entry, which has no
    // `x-errors`. It then extends the description only, and the content of the success stays as it
    // was.
    if (json::Value* keys = answer->find("x-errors")) keys->push_back(error);
  }
  // A second pass, because the media types of a status depend on all of its errors together.
  // `x-errors` stays in the document as an extension field.
  for (auto& [status, answer] : out.as_object()) {
    if (const json::Value* listed = answer.find("x-errors")) answer.set("content", error_content(*listed));
  }
  return out;
}

// The answers any of many routes can give, described once under components/responses.
struct SharedAnswer {
  // Compared as text with the keys of an operation's `responses` and with the cases in can_answer.
  std::string_view status;
  // The key under components/responses, and so the last part of the reference that
  // add_shared_answers writes.
  std::string_view name;
  std::string_view description;
  std::string_view media;     // "text/plain", "application/json" (the Error schema) or "" (no body)
  std::string_view header{};  // a header field every such answer carries, with what it holds
  std::string_view header_description{};
  std::string_view header_type{};
};

// A new row needs a case in can_answer as well: a status not named there counts as possible for
// every described route.
constexpr std::array<SharedAnswer, 9> kSharedAnswers = {{
    {"400", "BadRequest",
     "The transport refused the request in plain text: a URL or query string it could not read, or a JSON body "
     "that is no JSON (\"Failed to parse the request body as JSON: ...\").",
     "text/plain"},
    {"401", "Unauthorized",
     "No valid session or API key, or a failed login: `error_key` says what did not check out "
     "(`error.auth.no_credentials`, `error.auth.invalid_session`, `error.auth.session_expired`, "
     "`error.auth.2fa_required`, `error.auth.account_deactivated`, `error.auth.invalid_api_key`, "
     "`error.auth.api_key_inactive`, or the login's own keys).",
     "application/json", "WWW-Authenticate",
     "The two ways in: `Bearer realm=\"Mendavor\", X-Session-Id realm=\"Mendavor\"` (an API key as a bearer "
     "token, a session in `X-Session-Id`).",
     "string"},
    {"403", "Forbidden",
     "The caller may not do this in the company the request names (or, for a key bound to a company, in any "
     "other): the gate answers with no body.",
     ""},
    {"404", "CompanyNotFound",
     "`error.not_found` (entity `Company`): the company the request names does not exist. Only a caller who "
     "would reach a company of that id (an installation administrator) is told; anyone else gets the 403.",
     "application/json"},
    {"413", "PayloadTooLarge",
     "The body is longer than the route's limit (`x-body-limit`): \"Failed to buffer the request body: length "
     "limit exceeded\".",
     "text/plain"},
    {"415", "UnsupportedMediaType", "\"Expected request with `Content-Type: application/json`\".", "text/plain"},
    {"422", "UnprocessableEntity",
     "The JSON body does not fit the record the route reads (a missing field, a value of another type): "
     "\"Failed to deserialize the JSON body into the target type: ...\".",
     "text/plain"},
    {"429", "TooManyRequests", "`error.rate_limited`: too many attempts of a guarded operation; try again later.",
     "application/json", "Retry-After",
     "The whole seconds until the same request can pass again (1 when every slot was taken at that moment).",
     "integer"},
    {"500", "InternalError", "`error.internal` or `error.storage`: the server failed.", "application/json"},
}};

json::Value shared_content(const SharedAnswer& answer) {
  if (answer.media.empty()) return json::Value::object();
  // Any media type other than "text/plain" gets the Error schema.
  json::Value schema =
      answer.media == "text/plain" ? object_of({{"type", "string"}}) : object_of({{"$ref", kErrorSchemaRef}});
  return object_of({{answer.media, object_of({{"schema", std::move(schema)}})}});
}

// The header field every such answer carries, as an OpenAPI `headers` map; empty when none.
json::Value shared_headers(const SharedAnswer& answer) {
  json::Value headers = json::Value::object();
  if (answer.header.empty()) return headers;
  headers.set(std::string(answer.header), object_of({{"description", answer.header_description},
                                                     {"schema", object_of({{"type", answer.header_type}})}}));
  return headers;
}

json::Value shared_responses() {
  json::Value out = json::Value::object();
  for (const SharedAnswer& answer : kSharedAnswers) {
    json::Value response = object_of({{"description", answer.description}});
    // Headers and content are written only when there are some, so the 403 consists of its
    // description alone.
    if (json::Value headers = shared_headers(answer); !headers.as_object().empty())
      response.set("headers", std::move(headers));
    if (json::Value content = shared_content(answer); !content.as_object().empty())
      response.set("content", std::move(content));
    out.set(std::string(answer.name), std::move(response));
  }
  return out;
}

bool names_field(const json::Value* fields, std::string_view name) {
  return fields != nullptr && field_named(fields, name) != nullptr;
}

// Whether the route names a company the caller picks, in its query or its body.
bool names_company(const json::Value& route) {
  const json::Value* body = route.find("body");
  // Looks at the top level of the query and of the body's fields; a `company_id` inside a nested
  // object does not count. A body without listed fields names no company.
  return names_field(route.find("query"), "company_id") || (body && names_field(body->find("fields"), "company_id"));
}

// The shared statuses this route can answer: every route the transport's and the server's own
// failures; a route behind the gate its refusals; a route naming a company the unknown company's;
// a route that takes a body the body's.
bool can_answer(const SharedAnswer& answer, const json::Value& listed, const json::Value& route) {
  const json::Value* body = route.find("body");
  bool json_body = body && text_of(*body, "type") == "json";
  // `public` comes from the route list of the router, the rest from the written description.
  bool guarded = !listed.find("public")->as_bool();
  if (answer.status == "401" || answer.status == "403") return guarded;
  if (answer.status == "404") return guarded && names_company(route);
  if (answer.status == "413") return body != nullptr;
  if (answer.status == "415" || answer.status == "422") return json_body;
  if (answer.status == "429") return false;  // only where the route lists it itself
  // Reached by 400 and 500.
  return true;
}

// Adds the shared answers: a status the route does not list refers to the shared one; a status it
// lists with its own error keys keeps them and gains the shared body's media type.
void add_shared_answers(json::Value& answers, const json::Value& listed, const json::Value& route) {
  for (const SharedAnswer& shared : kSharedAnswers) {
    if (!can_answer(shared, listed, route)) continue;
    json::Value* own = answers.find(shared.status);
    if (own == nullptr) {
      // The route says nothing of its own about this status, so a reference such as
      // "#/components/responses/Unauthorized" is enough.
      answers.set(std::string(shared.status),
                  object_of({{"$ref", "#/components/responses/" + std::string(shared.name)}}));
      continue;
    }
    // Headers the entry already has are left alone. A route that lists its own 401 has no
    // reference to the shared answer, so the `WWW-Authenticate` field is copied in here.
    if (json::Value headers = shared_headers(shared); !headers.as_object().empty() && !own->find("headers"))
      own->set("headers", std::move(headers));
    json::Value* content = own->find("content");
    json::Value shared_media = shared_content(shared);
    for (auto& [media, value] : shared_media.as_object()) {
      if (content == nullptr) content = &own->set("content", json::Value::object());
      // Adds a media type without replacing one. A route listing a keyed 400 has
      // "application/json" and gains "text/plain"; one listing a keyed 500 already has its JSON
      // body and keeps it.
      if (content->find(media) == nullptr) content->set(media, value);
    }
  }
}

// A route's operation id: the one its description names, else one made of the method and the path
// under /api/v1 ("GET /api/v1/bank/{id}" -> "getBankById"), which changes when the path does.
std::string operation_id(const RouteEntry& entry) {
  if (entry.described) {
    if (const json::Value* id = entry.described->find("operation_id")) return id->as_string();
  }
  std::string id = lower(text_of(entry.listed, "method"));
  std::string_view path = text_of(entry.listed, "path");
  if (path.starts_with(kApiPathPrefix)) path.remove_prefix(kApiPathPrefix.size());
  bool word_start = true;
  // A character that is neither letter nor digit is dropped and starts a new word. "POST
  // /api/v1/bank-lines/{id}/match" gives "post", "Bank", "Lines", "By", "Id", "Match", so
  // "postBankLinesByIdMatch".
  for (char c : path) {
    if (c == '{') {
      id += "By";
      word_start = true;
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      id += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      word_start = false;
    } else {
      word_start = true;
    }
  }
  return id;
}

json::Value operation(const ModuleEntry& module, const RouteEntry& entry) {
  json::Value out = object_of(
      {{"operationId", operation_id(entry)}, {"tags", json::Value(json::Value::Array{json::Value(module.slug)})}});
  out.set("summary", entry.described ? text_of(*entry.described, "summary") : std::string("Not yet described."));
  // Path captures come from the route itself, so even an undescribed route can have parameters.
  if (json::Value params = parameters(entry); !params.as_array().empty()) out.set("parameters", std::move(params));
  if (entry.described) {
    if (const json::Value* body = entry.described->find("body")) out.set("requestBody", request_body(*body));
    // The route's own answers come first, since add_shared_answers decides by what is already
    // listed whether to refer to a shared answer or to complete the entry.
    json::Value answers = responses(*entry.described);
    add_shared_answers(answers, entry.listed, *entry.described);
    out.set("responses", std::move(answers));
  } else {
    // An operation needs some answer to be listed, so an undescribed route gets the catch-all
    // `default`. The shared answers are left out, as can_answer needs the description to choose
    // them.
    out.set("responses", object_of({{"default", object_of({{"description", "Not yet described."}})}}));
  }
  // An empty list overrides the document's `security` and means that no credentials are asked for;
  // leaving the key out would inherit the two schemes instead.
  if (entry.listed.find("public")->as_bool()) out.set("security", json::Value::array());
  out.set("x-permission", *entry.listed.find("permission"));
  out.set("x-body-limit", *entry.listed.find("body_limit")->find("max_bytes"));
  return out;
}

// The JSON body of every keyed error answer.
json::Value error_schema() {
  json::Value text = object_of({{"type", "string"}});
  return object_of({
      {"type", "object"},
      {"properties",
       object_of({{"error", object_of({{"type", "string"}, {"description", "The error's text."}})},
                  {"error_key", object_of({{"type", "string"}, {"description", "The error's key: `error.*`."}})},
                  {"error_params", object_of({{"type", "object"}, {"description", "Named values of the text."}})}})},
      {"required",
       json::Value(json::Value::Array{json::Value("error"), json::Value("error_key"), json::Value("error_params")})},
  });
}

json::Value security_schemes() {
  // The names `session` and `apiKey` are what the `security` list in document_head refers to, so
  // both places have to change together.
  return object_of({
      {"session", object_of({{"type", "apiKey"},
                             {"in", "header"},
                             {"name", kSessionHeader},
                             {"description", "The session id that POST /api/v1/auth/login answers."}})},
      {"apiKey",
       object_of(
           {{"type", "http"}, {"scheme", "bearer"}, {"description", "An API key as `authorization: Bearer <key>`."}})},
  });
}

json::Value document_head() {
  // Two separate entries under `security` mean that either scheme will do. Both names within one
  // entry would demand a session and an API key at once.
  json::Value doc = object_of({
      {"openapi", "3.1.0"},
      {"info", object_of({{"title", "Mendavor API"},
                          {"version", "v1"},
                          {"description",
                           "The JSON API of the Mendavor bookkeeping server. The pages under "
                           "/docs-raw/ describe the same routes for people."}})},
      {"servers", json::Value(json::Value::Array{object_of({{"url", "/"}})})},
      {"security", json::Value(json::Value::Array{object_of({{"session", json::Value::array()}}),
                                                  object_of({{"apiKey", json::Value::array()}})})},
  });
  return doc;
}

}  // namespace

json::Value openapi_document(std::span<const ModuleEntry> modules) {
  json::Value doc = document_head();
  json::Value tags = json::Value::array();
  json::Value paths = json::Value::object();
  for (const ModuleEntry& module : modules) {
    const json::Value* title = module.document ? module.document->find("title") : nullptr;
    // A module without a document, or whose document has no title, is described by its path
    // prefix.
    tags.push_back(object_of({{"name", module.slug}, {"description", title ? *title : json::Value(module.prefix)}}));
    for (const RouteEntry& entry : module.routes) {
      const std::string& path = text_of(entry.listed, "path");
      // Routes that differ only in method share one path item: GET and POST of the same path
      // become its `get` and `post`. The item is created by whichever comes first, even when the
      // other belongs to a later module.
      json::Value* item = paths.find(path);
      if (item == nullptr) item = &paths.set(path, json::Value::object());
      item->set(lower(text_of(entry.listed, "method")), operation(module, entry));
    }
  }
  doc.set("tags", std::move(tags));
  doc.set("paths", std::move(paths));
  // Holds the targets of the references written above: the `Error` schema, the shared answers by
  // name and the two security schemes.
  doc.set("components", object_of({{"schemas", object_of({{"Error", error_schema()}})},
                                   {"responses", shared_responses()},
                                   {"securitySchemes", security_schemes()}}));
  return doc;
}

}  // namespace mendavor::api_reference
