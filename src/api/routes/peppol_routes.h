// The Peppol module under /api/v1/peppol: POST /upload reads one uploaded UBL purchase invoice
// into what it says and a proposed purchase booking, and stores nothing.
#pragma once

#include <cstdint>

namespace mendavor::api {

// The largest upload body: a 25 MiB invoice with room for its multipart framing; larger is 413.
inline constexpr std::uint64_t kMaxPeppolUploadBytes = 25 * 1024 * 1024 + 64 * 1024;

}  // namespace mendavor::api
