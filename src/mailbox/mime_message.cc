// GMime stays in this file: its headers (and glib's) are heavy, and its objects are reference
// counted by hand, so each one is owned by a guard below.
#include "mailbox/mime_message.h"

#include <cctype>
#include <mutex>

#include <fmt/format.h>
#include <gmime/gmime.h>

#include "core/clock.h"
#include "core/text_case.h"

namespace mendavor::mailbox {
namespace {

// Turns the raw bytes of one mail into a ParsedMail through GMime and decides which parts are kept
// as attachments. parse_mail has the library initialised, builds the message from a memory stream,
// reads the header fields and then walks the part tree with collect_attachments, which filters by
// is_supported_attachment and gets the bytes through collect. Objects created here sit in Owned
// guards, while pointers from GMime's getters are borrowed from the object they were asked of and
// must not be unreferenced.
struct Unref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// g_mime_init has to finish before the first stream or parser is made. call_once lets mails be
// parsed on several threads: a second caller waits until the first has finished the
// initialisation.
void init_gmime_once() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// GMime answers null for an absent header, and building a std::string from null is undefined.
std::string text_of(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

// The address of the first mailbox of `list`, looking into groups.
std::optional<std::string> first_address(InternetAddressList* list) {
  if (list == nullptr) return std::nullopt;
  int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      return text_of(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      // An empty group yields nothing, so the scan moves on to the next entry instead of ending
      // here.
      if (auto member = first_address(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)))) {
        return member;
      }
    }
  }
  return std::nullopt;
}

std::string received_at(GMimeMessage* message) {
  GDateTime* date = g_mime_message_get_date(message);  // owned by the message
  if (date == nullptr) return clock::to_rfc3339(clock::now());
  // GLib gives the offset in microseconds: +01:00 is 3,600,000,000, which divided by 60,000,000
  // makes 60 minutes.
  auto offset_minutes = static_cast<int>(g_date_time_get_utc_offset(date) / G_TIME_SPAN_MINUTE);
  return format_mail_time(g_date_time_get_year(date), g_date_time_get_month(date), g_date_time_get_day_of_month(date),
                          g_date_time_get_hour(date), g_date_time_get_minute(date), g_date_time_get_second(date),
                          offset_minutes);
}

std::string content_type_of(GMimeObject* part) {
  // The generic type is not a supported one by itself, so for a part without this header the file
  // name decides whether it is kept.
  if (g_mime_object_get_header(part, "Content-Type") == nullptr) return "application/octet-stream";
  GMimeContentType* type = g_mime_object_get_content_type(part);
  std::string media = text_of(g_mime_content_type_get_media_type(type));
  std::string sub = text_of(g_mime_content_type_get_media_subtype(type));
  return sub.empty() ? media : media + "/" + sub;
}

std::string filename_of(GMimeObject* part) {
  // The disposition's name wins over the one in Content-Type. The fallback name has no extension,
  // so a nameless part is kept only for its content type.
  const char* name = g_mime_object_get_content_disposition_parameter(part, "filename");
  if (name == nullptr) name = g_mime_object_get_content_type_parameter(part, "name");
  return name == nullptr || *name == '\0' ? "attachment" : std::string(name);
}

// The bytes GMime writes for `write` into a memory stream.
template <class Write>
std::string collect(Write&& write) {
  Owned<GMimeStream> stream(g_mime_stream_mem_new());
  write(stream.get());
  // The array belongs to the stream, so the bytes are copied out before the guard releases it.
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// A text/plain or text/html part that is not marked as an attachment is a body of the message.
bool is_body(GMimeObject* part) {
  GMimeContentType* type = g_mime_object_get_content_type(part);
  bool text = g_mime_content_type_is_type(type, "text", "plain") || g_mime_content_type_is_type(type, "text", "html");
  if (!text) return false;
  // A missing or inline disposition makes the text a body. A text/plain part named "scan.pdf" and
  // marked as an attachment is not one, and is later kept for its extension.
  const char* disposition = g_mime_object_get_disposition(part);
  return disposition == nullptr || g_ascii_strcasecmp(disposition, "attachment") != 0;
}

void collect_attachments(GMimeObject* part, std::vector<FetchedAttachment>& out, int depth) {
  // Bounds the recursion on deeply nested mails. The root has depth 0, so parts at depth 65 and
  // below are left out without an error.
  if (part == nullptr || depth > 64) return;
  if (GMIME_IS_MULTIPART(part)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(part);
    int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) collect_attachments(g_mime_multipart_get_part(multipart, i), out, depth + 1);
    return;
  }
  // An attached mail is not descended into. It is kept whole, headers included, when its own name
  // or type is supported; a receipt inside it is not picked out separately.
  if (GMIME_IS_MESSAGE_PART(part)) {
    FetchedAttachment attachment{filename_of(part), content_type_of(part), {}};
    if (!is_supported_attachment(attachment.content_type, attachment.filename)) return;
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    if (inner != nullptr) {
      attachment.bytes =
          collect([&](GMimeStream* s) { g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, s); });
    }
    out.push_back(std::move(attachment));
    return;
  }
  if (!GMIME_IS_PART(part) || is_body(part)) return;
  FetchedAttachment attachment{filename_of(part), content_type_of(part), {}};
  // Checked before the content is written out, so unsupported parts are never decoded.
  if (!is_supported_attachment(attachment.content_type, attachment.filename)) return;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (content != nullptr) {
    // Writing the data wrapper rather than the part undoes base64 or quoted-printable and leaves
    // out the part's headers.
    attachment.bytes = collect([&](GMimeStream* s) { g_mime_data_wrapper_write_to_stream(content, s); });
  }
  out.push_back(std::move(attachment));
}

}  // namespace

std::string format_mail_time(int year, int month, int day, int hour, int minute, int second, int offset_minutes) {
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second);
  if (offset_minutes == 0) return text + "Z";
  // The sign is split off first, since dividing a negative offset would put a minus into both
  // fields. For -330 the magnitude is 330, 330 / 60 is 5 and 330 % 60 is 30, giving "-05:30".
  int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  return text + fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

bool is_supported_attachment(std::string_view content_type, std::string_view filename) {
  std::string type = ascii_lower(content_type);
  if (type.starts_with("image/") || type == "application/pdf") return true;
  // Only the text after the last dot counts: "scan.PDF" is accepted, "receipt.pdf.zip" is judged
  // as "zip" and refused, and a name without a dot is refused.
  std::size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension = ascii_lower(filename.substr(dot + 1));
  for (std::string_view supported : {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "webp"}) {
    if (extension == supported) return true;
  }
  return false;
}

std::optional<ParsedMail> parse_mail(std::string_view raw) {
  init_gmime_once();
  // The stream copies the bytes; the parser and the message hold their own references.
  Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
  Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) return std::nullopt;

  ParsedMail mail;
  mail.sender = first_address(g_mime_message_get_from(message.get())).value_or("");
  mail.subject = text_of(g_mime_message_get_subject(message.get()));
  mail.received_at = received_at(message.get());
  collect_attachments(g_mime_message_get_mime_part(message.get()), mail.attachments, 0);
  return mail;
}

}  // namespace mendavor::mailbox
