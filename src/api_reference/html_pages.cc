// The HTML pages of the API reference (html_pages.h).
#include "api_reference/html_pages.h"

#include <cctype>

#include <fmt/format.h>

#include "json/writer.h"
#include "xml/escape.h"

namespace mendavor::api_reference {
namespace {

// Builds the reference pages as strings: one page per module and an index that links to them. A
// route section draws on two sources: `listed`, from the route table, gives method, path,
// permission and body limit, while `described`, from the module file, gives the rest and may be
// absent. Field lists of queries, bodies and answers all pass through field_table and field_rows.
// Members that are dereferenced without a test must be present in the JSON handed in.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;max-width:60rem;margin:1rem auto;padding:0 1rem;line-height:1.4;color:#222}"
    "code,pre{font-family:monospace;background:#f4f4f4}pre{padding:.5rem;white-space:pre-wrap;overflow-wrap:anywhere}"
    "table{border-collapse:collapse;margin:.5rem 0}th,td{border:1px solid #ccc;padding:.2rem .5rem;text-align:left;"
    "vertical-align:top}th{background:#eee}section{border-top:2px solid #ddd;margin-top:1.5rem}"
    ".method{font-weight:bold;font-family:monospace}.missing{color:#a00}dt{font-weight:bold}";

// The five XML entities serve HTML text and attribute values as well.
std::string escape(std::string_view text) {
  return xml::escape_xml_text(text);
}

// Escaped text whose `backticked` parts become <code>.
std::string prose(std::string_view text) {
  // Each part is escaped on its own and the tags are added outside it, so they survive as markup:
  // "Use `id` now" becomes "Use <code>id</code> now".
  std::string out;
  bool in_code = false;
  // A text ending in a backtick leaves start equal to the size; that last round finds no tick,
  // adds an empty part and breaks.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t tick = text.find('`', start);
    std::string_view part = text.substr(start, tick == std::string_view::npos ? std::string_view::npos : tick - start);
    out += escape(part);
    if (tick == std::string_view::npos) break;
    out += in_code ? "</code>" : "<code>";
    in_code = !in_code;
    start = tick + 1;
  }
  // An odd number of backticks would leave the element open and spill code style over the rest of
  // the page.
  if (in_code) out += "</code>";
  return out;
}

const json::Value* member(const json::Value& object, std::string_view key) {
  return object.find(key);
}

// A missing member and one that is no string both read as empty text. Where absence changes the
// output, callers test with member first.
std::string text_of(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value && value->is_string() ? value->as_string() : std::string();
}

// A string appears without its JSON quotes, other values as JSON writes them: "keep" gives keep,
// false gives false. The result is not escaped.
std::string scalar_text(const json::Value& value) {
  return value.is_string() ? value.as_string() : json::to_string(value);
}

std::string page(std::string_view title, std::string_view body) {
  // The title is escaped here, so callers pass it plain; the body must already be finished HTML.
  // The style goes in as an argument because its braces would be read as placeholders inside the
  // format string.
  return fmt::format(
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>{}</title>\n"
      "<style>{}</style>\n</head>\n<body>\n{}</body>\n</html>\n",
      escape(title), kStyle, body);
}

// The link in route_contents and the section id in route_section both come from here, so they stay
// equal. "POST" with "/{year}/close" gives "POST---year--close".
std::string anchor_of(const json::Value& listed) {
  std::string anchor = text_of(listed, "method") + "-" + text_of(listed, "path");
  for (char& c : anchor) {
    // isalnum is undefined for negative values other than EOF, and a plain char can be negative
    // for a non-ASCII byte, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '-';
  }
  return anchor;
}

// Who may call the route, from the route table.
std::string permission_text(const json::Value& listed) {
  // The result is HTML with its values already escaped, so route_section inserts it as it is. A
  // scope other than the three tested falls to the last branch and is shown as a read without a
  // declared key.
  const json::Value& permission = *member(listed, "permission");
  std::string scope = text_of(permission, "scope");
  std::string text;
  if (scope == "company") {
    text = "key <code>" + escape(text_of(permission, "key")) + "</code>";
    if (member(permission, "alternative_key"))
      text += " or <code>" + escape(text_of(permission, "alternative_key")) + "</code>";
    text += " in the company the request acts on";
  } else if (scope == "default") {
    text = "key <code>" + escape(text_of(permission, "key")) +
           "</code> through the caller's groups of company <code>default</code>";
  } else if (scope == "none") {
    text = "no key: " + prose(text_of(permission, "reason"));
  } else {
    text = "no key declared (a read: the route checks access to what it reads)";
  }
  // The mere presence of this member counts, whatever its value, whereas "public" must be present
  // and is read as a boolean.
  if (member(permission, "creates_company")) text += "; creates the company it names when missing";
  if (member(listed, "public")->as_bool()) text += "; answers without a session (public)";
  return text;
}

std::string body_limit_text(const json::Value& listed) {
  const json::Value& limit = *member(listed, "body_limit");
  // A limit that cannot be read as an unsigned number counts as 0 and is shown as "0 MiB".
  std::uint64_t bytes = member(limit, "max_bytes")->as_u64().value_or(0);
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // Whole mebibytes are shown short, others with the exact count: 268435456 gives "256 MiB",
  // 1500000 gives "1500000 bytes (1.43 MiB)".
  std::string size = bytes % kMiB == 0 ? fmt::format("{} MiB", bytes / kMiB)
                                       : fmt::format("{} bytes ({:.2f} MiB)", bytes, static_cast<double>(bytes) / kMiB);
  bool rejects = text_of(limit, "over_limit") == "reject";
  return size +
         (rejects ? " (a larger body is refused with 413)" : " (the route answers a larger body with its own error)");
}

// Rows for `fields`, nested members named "parent.child".
void field_rows(const json::Value& fields, const std::string& parent, std::string& out) {
  for (const json::Value& field : fields.as_array()) {
    std::string name = parent + text_of(field, "name");
    const json::Value* required = member(field, "required");
    // The pointer tells no default from a default of null: the first leaves the cell empty, the
    // second shows null as code.
    const json::Value* value = member(field, "default");
    const json::Value* nullable = member(field, "nullable");
    std::string type = text_of(field, "type") + (nullable && nullable->as_bool() ? " or null" : "");
    out += fmt::format("<tr><td><code>{}</code></td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n", escape(name),
                       escape(type), required && required->as_bool() ? "yes" : "no",
                       value ? "<code>" + escape(scalar_text(*value)) + "</code>" : "",
                       prose(text_of(field, "description")));
    // The parent's row is already written, so members follow it directly: "amount" inside "lines"
    // becomes "lines.amount", and deeper levels extend the name further.
    if (const json::Value* nested = member(field, "fields")) field_rows(*nested, name + ".", out);
    // A map holds a single field that describes each entry, not a list, so it is wrapped in an
    // array of one to pass through the same function.
    if (const json::Value* map = member(field, "map"))
      field_rows(json::Value(json::Value::Array{*map}), name + ".", out);
    // Each form's own members, its `when` in the row of the form.
    if (const json::Value* forms = member(field, "forms")) {
      for (const json::Value& form : forms->as_array()) {
        out += fmt::format("<tr><td colspan=\"5\"><code>{}</code>: {}</td></tr>\n", escape(name),
                           prose(text_of(form, "when")));
        field_rows(*member(form, "fields"), name + ".", out);
      }
    }
  }
}

std::string field_table(const json::Value& fields) {
  // An empty list gives no table at all, rather than a header row with nothing under it.
  if (fields.as_array().empty()) return "";
  std::string out =
      "<table>\n<tr><th>name</th><th>type</th><th>required</th><th>default</th><th>description</th></tr>\n";
  field_rows(fields, "", out);
  return out + "</table>\n";
}

std::string fields_section(const json::Value& route, std::string_view key, std::string_view heading) {
  const json::Value* fields = member(route, key);
  // Only a missing key drops the heading; a list that is present but empty keeps the heading
  // without a table.
  if (!fields) return "";
  return fmt::format("<h3>{}</h3>\n{}", heading, field_table(*fields));
}

std::string body_section(const json::Value& route) {
  const json::Value* body = member(route, "body");
  if (!body) return "";
  std::string out = fmt::format("<h3>Body ({})</h3>\n", escape(text_of(*body, "type")));
  if (member(*body, "note")) out += "<p>" + prose(text_of(*body, "note")) + "</p>\n";
  // Fields are optional here, so a body without them still gets its heading with the type, and its
  // note if there is one.
  if (const json::Value* fields = member(*body, "fields")) out += field_table(*fields);
  return out;
}

std::string response_section(const json::Value& route) {
  const json::Value& response = *member(route, "response");
  std::string out = fmt::format("<h3>Answer</h3>\n<p>{} ({})</p>\n", scalar_text(*member(response, "status")),
                                escape(text_of(response, "type")));
  // The shape is escaped but not passed through prose, so backticks in it stay as written; the pre
  // element keeps its line breaks.
  if (member(response, "shape")) out += "<pre>" + escape(text_of(response, "shape")) + "</pre>\n";
  if (const json::Value* fields = member(response, "fields")) out += field_table(*fields);
  // This is the map of the whole answer: its name goes into the sentence and its one field fills
  // the table, here without a parent prefix. A map inside a field is handled by field_rows.
  if (const json::Value* map = member(response, "map")) {
    out += "<p>An object with a member per " + escape(text_of(*map, "name")) + ":</p>\n" +
           field_table(json::Value(json::Value::Array{*map}));
  }
  if (const json::Value* forms = member(response, "forms")) {
    for (const json::Value& form : forms->as_array()) {
      out += "<p>" + prose(text_of(form, "when")) + "</p>\n" + field_table(*member(form, "fields"));
    }
  }
  return out;
}

std::string errors_section(const json::Value& route) {
  const json::Value* errors = member(route, "errors");
  // An absent list and an empty one both leave out the section, heading included.
  if (!errors || errors->as_array().empty()) return "";
  std::string out = "<h3>Errors</h3>\n<table>\n<tr><th>status</th><th>error key or text</th><th>when</th></tr>\n";
  for (const json::Value& error : errors->as_array()) {
    // An error carries either a key or, failing that, a plain text; the key wins when both are
    // there.
    std::string what = member(error, "key") ? "<code>" + escape(text_of(error, "key")) + "</code>"
                                            : "plain text: <code>" + escape(text_of(error, "text")) + "</code>";
    out += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td></tr>\n", scalar_text(*member(error, "status")), what,
                       prose(text_of(error, "when")));
  }
  return out + "</table>\n";
}

std::string route_section(const RouteEntry& entry) {
  const json::Value& listed = entry.listed;
  std::string out = fmt::format("<section id=\"{}\">\n<h2><span class=\"method\">{}</span> <code>{}</code></h2>\n",
                                anchor_of(listed), escape(text_of(listed, "method")), escape(text_of(listed, "path")));
  out += "<dl>\n";
  // The name a client generated from openapi.json gives the call.
  if (const json::Value* id = entry.described ? entry.described->find("operation_id") : nullptr)
    out += "<dt>Operation</dt><dd><code>" + escape(id->as_string()) + "</code></dd>\n";
  out += fmt::format("<dt>Permission</dt><dd>{}</dd>\n<dt>Body limit</dt><dd>{}</dd>\n</dl>\n", permission_text(listed),
                     body_limit_text(listed));
  // The definition list is closed by now, so a route without a description still shows its
  // permission and limit. This early return has to close the section itself.
  if (!entry.described) return out + "<p class=\"missing\">Not yet described.</p>\n</section>\n";
  const json::Value& route = *entry.described;
  out += "<p>" + prose(text_of(route, "summary")) + "</p>\n";
  out += fields_section(route, "path_params", "Path parameters");
  out += fields_section(route, "query", "Query");
  out += body_section(route);
  out += response_section(route);
  out += errors_section(route);
  return out + "</section>\n";
}

std::string title_of(const ModuleEntry& module) {
  // The title comes back unescaped, since page escapes it too; other callers must escape it
  // themselves. Without a document the prefix stands in.
  return module.document ? text_of(*module.document, "title") : module.prefix;
}

std::string module_head(const ModuleEntry& module) {
  std::string out = fmt::format("<h1>{}</h1>\n<p>Routes under <code>{}</code>.</p>\n", escape(title_of(module)),
                                escape(module.prefix));
  if (!module.document) return out + "<p class=\"missing\">This module is not yet described.</p>\n";
  out += "<p>" + prose(text_of(*module.document, "summary")) + "</p>\n";
  if (const json::Value* notes = member(*module.document, "notes")) {
    for (const json::Value& note : notes->as_array()) out += "<p>" + prose(note.as_string()) + "</p>\n";
  }
  return out;
}

// Walks the routes in the same order as module_page does for the sections, so the list matches the
// page below it.
std::string route_contents(const ModuleEntry& module) {
  std::string out = "<ul>\n";
  for (const RouteEntry& entry : module.routes) {
    out += fmt::format("<li><a href=\"#{}\"><span class=\"method\">{}</span> <code>{}</code></a></li>\n",
                       anchor_of(entry.listed), escape(text_of(entry.listed, "method")),
                       escape(text_of(entry.listed, "path")));
  }
  return out + "</ul>\n";
}

}  // namespace

std::string module_page(const ModuleEntry& module) {
  // The links are relative, so the pages have to lie in one folder.
  std::string body = "<p><a href=\"index.html\">API reference</a> &middot; <a href=\"guide.html\">Guide</a></p>\n";
  body += module_head(module);
  body += route_contents(module);
  for (const RouteEntry& entry : module.routes) body += route_section(entry);
  return page(title_of(module) + " - Mendavor API", body);
}

std::string index_page(std::span<const ModuleEntry> modules) {
  std::string body =
      "<h1>Mendavor API reference</h1>\n"
      "<p>The JSON API under <code>/api/v1</code>, one page per module. Start with the "
      "<a href=\"guide.html\">guide</a>: signing in and the session header, errors, limits and conventions. "
      "<a href=\"openapi.json\">openapi.json</a> describes the same routes for tools (OpenAPI 3.1).</p>\n"
      "<table>\n<tr><th>module</th><th>prefix</th><th>routes</th><th>described</th></tr>\n";
  for (const ModuleEntry& module : modules) {
    // Counts the routes that have a description, so a reader can compare it with the total in the
    // column before.
    auto described =
        std::ranges::count_if(module.routes, [](const RouteEntry& entry) { return entry.described.has_value(); });
    // The target must equal the file name that generate_reference gives the page, slug plus
    // ".html"; a change to one needs the other.
    body += fmt::format("<tr><td><a href=\"{}.html\">{}</a></td><td><code>{}</code></td><td>{}</td><td>{}</td></tr>\n",
                        module.slug, escape(title_of(module)), escape(module.prefix), module.routes.size(), described);
  }
  body += "</table>\n";
  return page("Mendavor API reference", body);
}

}  // namespace mendavor::api_reference
