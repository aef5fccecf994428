// Reading one downloaded mail (GMime 3): the sender's address, the decoded subject, the date as
// RFC 3339 text, and the attachments that receipt intake keeps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::mailbox {

struct FetchedAttachment {
  std::string filename;
  std::string content_type;  // type "/" subtype, no parameters
  std::string bytes;         // transfer encoding undone
};

// A mail as read from its raw bytes, its attachments already narrowed to the supported ones.
struct ParsedMail {
  std::string sender;       // address of the first From mailbox (group members count), else ""
  std::string subject;      // decoded Subject, else ""
  std::string received_at;  // the Date header in its own offset, else the current UTC time
  std::vector<FetchedAttachment> attachments;
};

// Reads `raw`; nothing when GMime yields no message. Attachments are every part but the text and
// HTML bodies (inline images and attached messages included), kept when is_supported_attachment
// holds. Never throws; thread-safe.
std::optional<ParsedMail> parse_mail(std::string_view raw);

// True for a content type starting with "image/" or equal to "application/pdf" (ASCII case
// ignored), else for a file name ending in .pdf, .png, .jpg, .jpeg, .tif, .tiff or .webp.
bool is_supported_attachment(std::string_view content_type, std::string_view filename);

// A Date as RFC 3339 in the header's own offset: "2024-03-05T14:22:10+01:00", "...Z" for +0000.
std::string format_mail_time(int year, int month, int day, int hour, int minute, int second, int offset_minutes);

}  // namespace mendavor::mailbox
