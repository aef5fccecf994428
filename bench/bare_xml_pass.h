// The baseline of the XML reader benchmarks: a bare libxml2 pull pass that visits every node of a
// document in memory (nothing matched, nothing kept). Header-only, one program each.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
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

// Times `read` (the reader under test; an empty text when it read the document as expected, else
// why not) and then the bare pass over `text`, one run each, and prints both with their ratio.
// The program's exit code: 1 when the reader failed.
template <class Read>
int time_against_bare_pass(const char* label, const std::string& text, Read read) {
  using Clock = std::chrono::steady_clock;
  auto seconds_since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  auto started = Clock::now();
  std::string failure = read();
  double reader = seconds_since(started);
  if (!failure.empty()) {
    std::fprintf(stderr, "read failed: %s\n", failure.c_str());
    return 1;
  }
  started = Clock::now();
  if (bare_xml_pass(text) == 0) return 1;
  double bare = seconds_since(started);
  std::printf("%s  reader %8.1f ms  bare %8.1f ms  ratio %5.1f %%\n", label, reader * 1e3, bare * 1e3,
              100.0 * bare / reader);
  return 0;
}

}  // namespace
