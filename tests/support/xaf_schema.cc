// libxml2's XSD validator over a document in memory; the schema is parsed once.
#include "support/xaf_schema.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace mendavor::xaf::testing {
namespace {

void collect(void* context, xmlErrorPtr error) {
  auto* messages = static_cast<std::string*>(context);
  if (error != nullptr && error->message != nullptr) *messages += error->message;
}

xmlSchemaPtr schema() {
  static xmlSchemaPtr parsed = [] {
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xaf32_schema_path().c_str());
    xmlSchemaPtr result = parser != nullptr ? xmlSchemaParse(parser) : nullptr;
    if (parser != nullptr) xmlSchemaFreeParserCtxt(parser);
    return result;
  }();
  return parsed;
}

}  // namespace

std::string xaf32_schema_path() {
  // The shared fixtures lie beside the checkout; a checkout nested deeper finds them further up,
  // and MENDAVOR_SHARED_FIXTURES names the folder outright.
  const std::filesystem::path relative = std::filesystem::path("xaf") / "XmlAuditfileFinancieel3.2.xsd";
  if (const char* fixtures = std::getenv("MENDAVOR_SHARED_FIXTURES"); fixtures != nullptr && *fixtures != '\0') {
    return (std::filesystem::path(fixtures) / relative).string();
  }
  const std::filesystem::path source = std::filesystem::path(MENDAVOR_SOURCE_DIR).lexically_normal();
  for (std::filesystem::path dir = source.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const std::filesystem::path candidate = dir / "shared" / "fixtures" / relative;
    if (std::filesystem::exists(candidate)) return candidate.string();
    if (dir == dir.root_path()) break;
  }
  return (source / ".." / "shared" / "fixtures" / relative).lexically_normal().string();
}

std::string schema_errors(std::string_view document) {
  static std::mutex mutex;  // one validation at a time: the schema is shared
  std::lock_guard lock(mutex);
  if (schema() == nullptr) return "the schema could not be read from " + xaf32_schema_path();
  xmlDocPtr doc =
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "audit.xaf", "UTF-8", XML_PARSE_NONET);
  if (doc == nullptr) return "the document is not well-formed";
  std::string messages;
  xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema());
  xmlSchemaSetValidStructuredErrors(validator, collect, &messages);
  int result = xmlSchemaValidateDoc(validator, doc);
  xmlSchemaFreeValidCtxt(validator);
  xmlFreeDoc(doc);
  if (result != 0 && messages.empty()) messages = "invalid (no message)";
  return messages;
}

}  // namespace mendavor::xaf::testing
