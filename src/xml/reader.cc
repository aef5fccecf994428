// The hardened pull reader (libxml2): the input callback that runs the markup scan, and the
// error handler that keeps the first fault for the caller to word.
#include "xml/reader.h"

#include "core/log.h"
#include "xml/document_decoder.h"
#include "xml/markup_scan.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace mendavor::xml {
namespace {

// No entity substitution (XML_PARSE_NOENT), no DTD loading or validation, no network; errors are
// collected through the reader's handler instead of being printed. The parser reads the UTF-8 the
// decoder hands it and never switches encoding on the document's declaration.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;

std::string_view view(const xmlChar* text) {
  return text == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(text));
}

std::optional<std::string> take(xmlChar* text) {
  if (text == nullptr) return std::nullopt;
  std::string copy(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return copy;
}

int close_input(void*) {
  return 0;
}  // the Input is closed by its owner

void ignore_message(void*, const char*, ...) {}

void ensure_parser_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  // Faults of the input's encoding bypass the reader's handler and would be printed to stderr
  // for anyone's upload; the handler is per thread in libxml2, hence set on every open.
  xmlSetGenericErrorFunc(nullptr, ignore_message);
}

std::string refusal_text(MarkupScan::Verdict verdict) {
  switch (verdict) {
    case MarkupScan::Verdict::TooManyAttributes:
      return fmt::format("a start tag has more than {} attributes", kMaxAttributesPerTag);
    case MarkupScan::Verdict::TagTooLong: return fmt::format("a start tag is longer than {} bytes", kMaxStartTagBytes);
    case MarkupScan::Verdict::NulCharacter: return "the document holds a NUL character, which XML does not allow";
    case MarkupScan::Verdict::Ok:
    case MarkupScan::Verdict::Doctype: break;
  }
  return {};
}

std::string refusal_text(const DocumentDecoder& decoder) {
  switch (decoder.verdict()) {
    case DocumentDecoder::Verdict::UnreadableEncoding:
      return "the document's encoding is not supported (UCS-4 or EBCDIC)";
    case DocumentDecoder::Verdict::UnsupportedEncoding: return "the encoding the document declares is not supported";
    case DocumentDecoder::Verdict::MisdeclaredEncoding:
      return fmt::format("the document declares the encoding '{}', but its bytes are not in it", decoder.declared());
    case DocumentDecoder::Verdict::Ok: break;
  }
  return {};
}

// What is wrong with the markup, in the reader's own words by libxml2's error number (its own
// text, which names its internals and options, goes to the log only).
std::string_view markup_fault(int code) {
  switch (code) {
    case XML_ERR_DOCUMENT_EMPTY: return "the document is empty";
    case XML_ERR_DOCUMENT_END: return "the document does not end with its root element";
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF: return "a character that XML does not allow";
    case XML_ERR_INVALID_ENCODING: return "bytes that are not valid in the document's encoding";
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
    case XML_ERR_ENTITYREF_SEMICOL_MISSING: return "an entity reference that is not defined";
    case XML_ERR_NAME_REQUIRED: return "a tag or reference without a valid name";
    case XML_ERR_TAG_NAME_MISMATCH: return "an end tag that does not match its start tag";
    case XML_ERR_TAG_NOT_FINISHED: return "an element that is not closed before the end of the document";
    case XML_ERR_GT_REQUIRED: return "a tag that is not closed with '>'";
    case XML_ERR_ATTRIBUTE_REDEFINED: return "an attribute given twice in one tag";
    case XML_ERR_LT_IN_ATTRIBUTE:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE: return "an attribute that is not well-formed";
    case XML_ERR_INTERNAL_ERROR: return "elements nested deeper than the reader follows";
    default: return "markup that is not well-formed";
  }
}

std::string markup_message(int code, int line, int column) {
  if (line <= 0) return std::string(markup_fault(code));
  if (column <= 0) return fmt::format("{} at line {}", markup_fault(code), line);
  return fmt::format("{} at line {}, column {}", markup_fault(code), line, column);
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return std::string(text);
}

DomainError default_wording(const Fault& fault) {
  switch (fault.kind) {
    case Fault::Kind::Doctype: return DomainError::import_error("a document type declaration is not allowed");
    case Fault::Kind::Refused: return DomainError::import_error(fault.refusal);
    case Fault::Kind::Input: return fault.input_error.value_or(DomainError::import_error("the XML input failed"));
    case Fault::Kind::Malformed: break;
  }
  return DomainError::import_error(fmt::format("the XML document is not well-formed: {}", fault.message));
}

}  // namespace

struct Reader::Source {
  explicit Source(bool declaration_counts) : decoder(declaration_counts) {}

  Input* input = nullptr;
  FaultWording wording;
  DocumentDecoder decoder;
  MarkupScan scan;
  Fault fault;
  bool doctype = false;  // also when libxml2 reports one the scan could not see
  bool error_seen = false;
  std::string raw;      // the input's bytes of one read
  std::string decoded;  // their UTF-8, from `taken` on not yet handed to the parser
  std::size_t taken = 0;
  bool ended = false;  // the input has no more bytes

  bool doctype_refused() const { return doctype || scan.verdict() == MarkupScan::Verdict::Doctype; }
  bool scan_refused() const {
    return decoder.verdict() != DocumentDecoder::Verdict::Ok || scan.verdict() != MarkupScan::Verdict::Ok;
  }
  // Reads and decodes until there is UTF-8 to hand on or the input has ended; false on a failure.
  bool fill(std::size_t size);
};

bool Reader::Source::fill(std::size_t size) {
  while (taken == decoded.size() && !ended) {
    decoded.clear();
    taken = 0;
    raw.resize(size);
    auto got = input->read(raw.data(), size);
    if (!got) {
      fault.input_error = got.error();
      return false;
    }
    if (*got == 0) {
      ended = true;
      decoder.finish(decoded);
    } else {
      decoder.feed(std::string_view(raw.data(), *got), decoded);
    }
    if (decoder.verdict() != DocumentDecoder::Verdict::Ok) return false;
  }
  return true;
}

Result<std::size_t> MemoryInput::read(char* buffer, std::size_t size) {
  std::size_t n = std::min(size, rest_.size());
  std::copy_n(rest_.data(), n, buffer);
  rest_.remove_prefix(n);
  return n;
}

int Reader::read_source(void* context, char* buffer, int size) {
  auto* source = static_cast<Source*>(context);
  if (size <= 0) return 0;
  if (!source->fill(static_cast<std::size_t>(size))) return -1;
  const std::size_t n = std::min(static_cast<std::size_t>(size), source->decoded.size() - source->taken);
  std::copy_n(source->decoded.data() + source->taken, n, buffer);
  source->taken += n;
  // The scan sees every byte before libxml2 does: the reader parses ahead of the node it reports,
  // so entity declarations or a quadratic start tag would otherwise be at work before any node
  // shows.
  if (source->scan.feed(std::string_view(buffer, n)) != MarkupScan::Verdict::Ok) return -1;
  return static_cast<int>(n);
}

Reader::Reader(std::unique_ptr<Source> source) : source_(std::move(source)) {}

Reader::Reader(Reader&& other) noexcept
    : reader_(std::exchange(other.reader_, nullptr)), source_(std::move(other.source_)), node_type_(other.node_type_) {}

Reader::~Reader() {
  if (reader_ != nullptr) xmlFreeTextReader(reader_);
}

Result<Reader> Reader::open(Input& input, FaultWording wording, bool utf8) {
  ensure_parser_initialised();
  // Without the `utf8` flag the decoder reads the encoding the document declares.
  auto source = std::make_unique<Source>(/*declaration_counts=*/!utf8);
  source->input = &input;
  source->wording = wording ? std::move(wording) : FaultWording(default_wording);
  Reader result(std::move(source));
  // libxml2 reads the first bytes while creating the reader, so a refusal can already show here.
  result.reader_ = xmlReaderForIO(read_source, close_input, result.source_.get(), nullptr, "UTF-8", kParseOptions);
  if (result.reader_ == nullptr) return fail(result.failure());
  xmlTextReaderSetStructuredErrorHandler(
      result.reader_,
      [](void* user, xmlErrorPtr error) {
        auto* source = static_cast<Source*>(user);
        if (source->error_seen || error == nullptr || error->level < XML_ERR_ERROR) return;
        source->error_seen = true;
        source->fault.line = error->line;
        source->fault.code = error->code;
        source->fault.message = markup_message(error->code, error->line, error->int2);
        log::debug("XML reader: {} (line {})", trimmed(error->message == nullptr ? "" : error->message), error->line);
        // libxml2 reports input that stops inside the root as content missing at the end; the
        // parser's innermost open element tells where it stopped.
        auto* parser = static_cast<xmlParserCtxtPtr>(error->ctxt);
        if ((error->code == XML_ERR_DOCUMENT_END || error->code == XML_ERR_TAG_NOT_FINISHED) && parser != nullptr &&
            parser->nameNr > 0 && parser->name != nullptr) {
          source->fault.end_of_input = true;
          source->fault.open_element = std::string(view(parser->name));
        }
      },
      result.source_.get());
  return result;
}

const Fault& Reader::fault() const {
  Fault& fault = source_->fault;
  if (source_->doctype_refused()) {
    fault.kind = Fault::Kind::Doctype;
  } else if (source_->scan_refused()) {
    fault.kind = Fault::Kind::Refused;
    fault.refusal = source_->decoder.verdict() != DocumentDecoder::Verdict::Ok ? refusal_text(source_->decoder)
                                                                               : refusal_text(source_->scan.verdict());
  } else if (fault.input_error) {
    fault.kind = Fault::Kind::Input;
  } else {
    fault.kind = Fault::Kind::Malformed;
  }
  return fault;
}

DomainError Reader::failure() const {
  return source_->wording(fault());
}

Result<bool> Reader::next() {
  int status = xmlTextReaderRead(reader_);
  if (status < 0 || (status == 0 && (source_->fault.input_error || source_->doctype || source_->scan_refused()))) {
    return fail(failure());
  }
  if (status == 0) return false;
  node_type_ = xmlTextReaderNodeType(reader_);
  if (node_type_ == XML_READER_TYPE_DOCUMENT_TYPE) {
    source_->doctype = true;
    return fail(failure());
  }
  return true;
}

bool Reader::is_start() const {
  return node_type_ == XML_READER_TYPE_ELEMENT;
}
bool Reader::is_end() const {
  return node_type_ == XML_READER_TYPE_END_ELEMENT;
}
bool Reader::is_text() const {
  int type = node_type_;
  return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE ||
         type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}
bool Reader::is_cdata() const {
  return node_type_ == XML_READER_TYPE_CDATA;
}
bool Reader::is_empty_element() const {
  return xmlTextReaderIsEmptyElement(reader_) == 1;
}
bool Reader::has_attributes() const {
  return xmlTextReaderHasAttributes(reader_) == 1;
}
int Reader::depth() const {
  return xmlTextReaderDepth(reader_);
}
std::string_view Reader::local_name() const {
  return view(xmlTextReaderConstLocalName(reader_));
}
std::string_view Reader::qualified_name() const {
  return view(xmlTextReaderConstName(reader_));
}
std::string_view Reader::namespace_uri() const {
  return view(xmlTextReaderConstNamespaceUri(reader_));
}
std::string_view Reader::value() const {
  return view(xmlTextReaderConstValue(reader_));
}

std::optional<std::string> Reader::attribute(const char* name) const {
  return take(xmlTextReaderGetAttributeNs(reader_, reinterpret_cast<const xmlChar*>(name), nullptr));
}

std::optional<std::string> Reader::attribute(std::string_view uri, const char* name) const {
  std::string z(uri);
  return take(xmlTextReaderGetAttributeNs(reader_, reinterpret_cast<const xmlChar*>(name),
                                          reinterpret_cast<const xmlChar*>(z.c_str())));
}

Result<std::string> Reader::element_text() {
  std::string text;
  if (is_empty_element()) return text;
  int start_depth = depth();
  while (TRY(next())) {
    if (is_end() && depth() == start_depth) return text;
    if (is_text()) text += value();
  }
  return fail(failure());  // the document ended inside the element
}

Result<void> Reader::skip_element() {
  if (is_empty_element()) return {};
  int start_depth = depth();
  while (TRY(next())) {
    if (is_end() && depth() == start_depth) return {};
  }
  return fail(failure());
}

}  // namespace mendavor::xml
