// A hardened pull reader over one XML document (libxml2's xmlTextReader), streaming from a byte
// source. Shared by every room that reads XML (the xlsx parts, CAMT.053 statements).
//
// Hardened for untrusted input: no network, no DTD loading, no entity substitution; every byte is
// decoded to UTF-8 (DocumentDecoder) and passes a MarkupScan before libxml2 sees it, so a document
// that declares a document type, or holds a start tag with more than 256 attributes or longer than
// 64 KiB, is refused outright whatever its encoding.
// libxml2's headers stay in the .cc.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

struct _xmlTextReader;

namespace mendavor::xml {

// Where the reader takes its bytes from.
class Input {
 public:
  virtual ~Input() = default;
  // Up to `size` bytes into `buffer`; 0 at the end. A failure stops the reading; its error is
  // then reported as the reader's failure.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// An Input over bytes in memory. REQUIRES: the bytes outlive it.
class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::string_view bytes) : rest_(bytes) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override;

 private:
  std::string_view rest_;
};

// Why a reading stopped, for the caller to word in its own terms.
struct Fault {
  enum class Kind { Doctype, Refused, Input, Malformed };
  Kind kind = Kind::Malformed;
  std::string refusal;                     // Kind::Refused: what the scan refused ("a start tag has more than ...")
  std::optional<DomainError> input_error;  // Kind::Input: the source's own refusal
  int line = 0;                            // Kind::Malformed: libxml2's line, 0 when unknown
  int code = 0;                            // Kind::Malformed: libxml2's error number
  std::string message;                     // Kind::Malformed: what is wrong and where, in the reader's own
                                           // words ("an end tag that does not match its start tag at
                                           // line 3, column 9"); libxml2's text goes to the log only
  bool end_of_input = false;               // Kind::Malformed: the input ended inside an element
  std::string open_element;                // then: the innermost open element's local name
};

// Turns a Fault into the caller's error.
using FaultWording = std::function<DomainError(const Fault&)>;

class Reader {
 public:
  // REQUIRES: `input` outlives the reader. The bytes are turned into UTF-8 (DocumentDecoder) before
  // the scan and the parser see them. `utf8`: they are UTF-8 already whatever the XML declaration
  // says (for callers that decoded them from it).
  static Result<Reader> open(Input& input, FaultWording wording, bool utf8 = false);
  Reader(Reader&& other) noexcept;
  Reader& operator=(Reader&&) = delete;
  Reader(const Reader&) = delete;
  ~Reader();

  // Moves to the next node; false at the end of the document. Fails on XML that is not
  // well-formed, a document type declaration, a refusal of the scan, or a refusal of the input.
  Result<bool> next();

  bool is_start() const;  // an element's start tag (or an empty element)
  bool is_end() const;    // an element's end tag
  bool is_text() const;   // character data, CDATA or white space
  bool is_cdata() const;  // a CDATA section (its text taken as written)
  bool is_empty_element() const;
  bool has_attributes() const;  // the element at the cursor carries any attribute
  int depth() const;
  // Element names are interned by libxml2: the views stay valid as long as the reader.
  std::string_view local_name() const;
  std::string_view qualified_name() const;  // as written, prefix included
  std::string_view namespace_uri() const;
  std::string_view value() const;  // the text of a text node

  // An attribute of the current element without a namespace, or in namespace `uri`.
  std::optional<std::string> attribute(const char* name) const;
  std::optional<std::string> attribute(std::string_view uri, const char* name) const;

  // REQUIRES: positioned on a start tag. The text of the element's descendants, concatenated;
  // leaves the reader on the element's end (or on the element itself when it is empty).
  Result<std::string> element_text();
  // REQUIRES: positioned on a start tag. Leaves the reader on the element's end.
  Result<void> skip_element();

  // The error for where the reading stopped (the input ended inside an open element, say).
  DomainError failure() const;
  const Fault& fault() const;

 private:
  struct Source;
  static int read_source(void* context, char* buffer, int size);

  explicit Reader(std::unique_ptr<Source> source);

  _xmlTextReader* reader_ = nullptr;
  std::unique_ptr<Source> source_;
  int node_type_ = 0;  // of the node at the cursor, kept by next(): asked several times per node
};

}  // namespace mendavor::xml
