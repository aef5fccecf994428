// The baseline of the XML reader benchmarks: a bare libxml2 pull pass that visits every node of a
// document in memory (nothing matched, nothing kept). Header-only, one program each.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstddef>
#include <string>

namespace {

// The number of nodes (text nodes count twice): the count keeps the pass whole.
std::size_t bare_xml_pass(const std::string& text) {
  xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::size_t nodes = 0;
  while (xmlTextReaderRead(reader) == 1) {
    if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_TEXT) nodes += xmlTextReaderConstValue(reader) != nullptr;
    ++nodes;
  }
  xmlFreeTextReader(reader);
  return nodes;
}

}  // namespace
