// The walk's steps and the texts of its faults; the per-record part is the template in the header.
#include "xml/record_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>

#include "core/validation.h"
#include "xml/white_space.h"

namespace mendavor::xml {
namespace {

constexpr std::string_view kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// Reads the element's text as an integer of T's range; a '-' may lead only for a signed T.
template <class T>
ReadResult read_integer(RecordReader& in, T& out, std::string_view expected) {
  std::string text;
  if (auto read = in.read_text(text); !read) return read;
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || (std::is_signed_v<T> && digits.front() == '-'))) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  auto refuse = [&] { return std::unexpected(RecordReader::invalid_type(text, expected)); };
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return refuse();
  }
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc{} || end != digits.data() + digits.size()) return refuse();
  // The largest magnitude of each side: |min| is one more than max for the signed types.
  auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return refuse();
  // Two's complement of the magnitude: exact also for the smallest value of the type.
  out = negative ? static_cast<T>(static_cast<std::int64_t>(0 - magnitude)) : static_cast<T>(magnitude);
  return {};
}

}  // namespace

bool detail::is_blank_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_xml_space);
}

ReadResult read_value(RecordReader& in, std::int64_t& out) {
  return read_integer(in, out, "i64");
}

ReadResult read_value(RecordReader& in, std::int32_t& out) {
  return read_integer(in, out, "i32");
}

ReadResult read_value(RecordReader& in, std::uint8_t& out) {
  return read_integer(in, out, "u8");
}

std::string RecordReader::invalid_type(std::string_view text, std::string_view expected) {
  std::string out = "invalid type: string ";
  append_debug_quoted(out, text);
  out += ", expected ";
  out += expected;
  return out;
}

bool RecordReader::at_nil() const {
  if (!reader_.has_attributes()) return false;
  auto nil = reader_.attribute(kSchemaInstance, "nil");
  return nil && (*nil == "true" || *nil == "1");
}

void detail::trim_text(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && is_xml_space(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && is_xml_space(text[begin])) ++begin;
  text.erase(end);  // in place: every text of a document passes here
  text.erase(0, begin);
}

std::string RecordReader::missing(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}

std::string RecordReader::duplicate(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

std::string RecordReader::fault_text() const {
  const Fault& fault = reader_.fault();
  switch (fault.kind) {
    case Fault::Kind::Doctype: return "a document type declaration is not allowed";
    case Fault::Kind::Refused: return fault.refusal;
    case Fault::Kind::Input: return fault.input_error ? fault.input_error->message() : "the input failed";
    case Fault::Kind::Malformed: break;
  }
  if (fault.end_of_input) {
    // libxml2 parses ahead of the node it reports: its innermost open element is where the
    // input stopped, which may be an ancestor of the element the walk is in.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      if (it->local != fault.open_element) continue;
      if (it->text) return "unexpected end of input";
      return fmt::format("start tag not closed: `</{}>` not found before end of input", it->qualified);
    }
    return fmt::format("start tag not closed: `</{}>` not found before end of input", fault.open_element);
  }
  if (fault.code == 4 || (fault.code == 5 && open_.empty())) return "unexpected end of input";
  return fault.message.empty() ? std::string("the document is not well-formed XML") : fault.message;
}

ReadResult RecordReader::to_root() {
  while (true) {
    auto more = reader_.next();
    if (!more || !*more) {
      // Nothing but a prolog, comments or white space: no element at all.
      const Fault& fault = reader_.fault();
      if (!more && !(fault.kind == Fault::Kind::Malformed && (fault.code == 4 || fault.code == 5))) {
        return std::unexpected(fault_text());
      }
      return std::unexpected(std::string("unexpected end of input"));
    }
    if (reader_.is_start()) return {};
  }
}

void RecordReader::enter() {
  open_.push_back({reader_.qualified_name(), reader_.local_name(), false});
}

void RecordReader::leave() {
  open_.pop_back();
}

std::expected<bool, std::string> RecordReader::step_inside(int depth) {
  while (true) {
    auto more = reader_.next();
    if (!more || !*more) return std::unexpected(fault_text());
    if (reader_.is_start() || reader_.is_text()) return true;
    if (reader_.is_end() && reader_.depth() == depth) return false;
  }
}

ReadResult RecordReader::skip() {
  if (auto skipped = reader_.skip_element(); !skipped) return std::unexpected(fault_text());
  return {};
}

ReadResult RecordReader::read_text(std::string& out) {
  out.clear();
  if (reader_.is_empty_element()) return {};
  int depth = reader_.depth();
  open_.push_back({reader_.qualified_name(), reader_.local_name(), true});
  while (true) {
    auto more = reader_.next();
    if (!more || !*more) return std::unexpected(fault_text());
    if (reader_.is_text()) {
      out += reader_.value();
    } else if (reader_.is_start()) {
      return std::unexpected(fmt::format("unexpected start of element \"{}\", expected text", reader_.local_name()));
    } else if (reader_.is_end() && reader_.depth() == depth) {
      break;
    }
  }
  open_.pop_back();
  detail::trim_text(out);
  return {};
}

}  // namespace mendavor::xml
