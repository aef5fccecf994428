// The names made from a document's file name as the client sent it: the name part of its stored
// file, and the name sent with a download. Neither is ever a path or a header by accident: both
// keep only letters and digits (in the Unicode sense) and a few punctuation marks. Also the test
// that a company id can serve as the name of the company's document folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mendavor::documents {

// `name` (UTF-8) with every character that is not a letter, a digit, "-", "." or "_" replaced by
// "_" (white space, control characters, "/", "\" and NUL included; an ill-formed byte sequence
// counts as one character). Cut at a character boundary to at most `max_bytes` bytes, so that the
// file name it ends stays within what a file system takes. Empty for an empty name. Pure.
std::string storage_name(std::string_view name, std::size_t max_bytes);

// `name` (UTF-8) without control characters (U+0000 to U+001F, U+007F to U+009F), every other
// character that is not a letter, a digit, a space, "-", "." or "_" replaced by "_" (quotes and
// slashes included), cut to its first 120 characters; "document" when nothing but spaces is
// left. Safe between the double quotes of a Content-Disposition header. Pure.
std::string download_name(std::string_view name);

// True when `company_id` can be one folder name below the storage folder: not empty, not "."
// or "..", and without "/", "\" or NUL. Pure.
bool is_usable_folder_name(std::string_view company_id);

}  // namespace mendavor::documents
