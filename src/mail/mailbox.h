// One mailbox text ("name@example.com" or "Display Name <name@example.com>") read and written as a
// mail header value.
//
// The reader accepts exactly one mailbox and refuses whatever could smuggle text into a header or
// an SMTP command: control characters (line breaks included), a list of mailboxes, angle brackets
// or "@" where they do not belong. Addresses are ASCII (no SMTPUTF8); display names may be any
// UTF-8 text and are written as RFC 2047 encoded words when they need it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mendavor::mail {

struct Mailbox {
  std::string display_name;  // decoded text; empty when none was given
  std::string address;       // local-part@domain, exactly as written

  friend bool operator==(const Mailbox&, const Mailbox&) = default;
};

// Reads one mailbox; blanks around the text are ignored. Failure: a short English description of
// the fault ("missing '@' in the address", "a list of mailboxes is not accepted", ...). Pure.
std::expected<Mailbox, std::string> parse_mailbox(std::string_view text);

// The mailbox as a header value: the address alone, or the display name (as an atom phrase, a
// quoted string or encoded words) followed by the address in angle brackets. Pure.
std::string format_mailbox(const Mailbox& mailbox);

}  // namespace mendavor::mail
