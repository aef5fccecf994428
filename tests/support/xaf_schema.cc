// libxml2's XSD validator over a document in memory; the schema is parsed once.
#include "support/xaf_schema.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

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
  // The published schema is kept in the repository, so a clone anywhere validates against it.
  return (std::filesystem::path(MENDAVOR_SOURCE_DIR) / "tests" / "fixtures" / "xaf" / "XmlAuditfileFinancieel3.2.xsd")
      .lexically_normal()
      .string();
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
