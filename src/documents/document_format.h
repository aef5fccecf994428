// The file formats a document may have (PDF and the common image formats), told by the first
// bytes of the file alone: never by its name or by the content type a client claims.
#pragma once

#include <optional>
#include <string_view>

namespace mendavor::documents {

// The media type of the format whose signature `bytes` begins with ("application/pdf",
// "image/jpeg", "image/png", "image/gif", "image/webp" or "image/tiff"); nullopt when the file
// is shorter than 4 bytes or no signature matches. A signature counts only when the whole of it
// lies within the file. Pure; thread-safe.
std::optional<std::string_view> detect_document_type(std::string_view bytes);

}  // namespace mendavor::documents
