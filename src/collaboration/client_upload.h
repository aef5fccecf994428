// The documents a client sends from the portal: each file becomes one message with one attachment
// in the company's receipt intake queue (`mailbox_messages`, `mailbox_attachments`), the queue the
// mailbox poller fills too. The intake takes them on from there by these marks:
//   folder "CLIENT", source "client_upload", status "pending",
// and treats them like mailed receipts (listing, OCR, dismissal); nothing here processes them.
//
// File names and content types are stored as text only: they never name a path.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::collaboration::client_portal {

inline constexpr std::string_view kClientUploadFolder = "CLIENT";
inline constexpr std::string_view kClientUploadSource = "client_upload";

// The largest file a client may upload: 25 MiB.
inline constexpr std::size_t kMaxClientFileBytes = 26'214'400;
// The request body of an upload: room for one file of the largest size with its multipart framing
// and a few small ones beside it. A larger body is refused by the transport with 413.
inline constexpr std::uint64_t kMaxClientUploadBody = 64ull * 1024 * 1024;

struct ClientFile {
  std::string_view filename;      // the part's file name, "upload.bin" when it has none
  std::string_view content_type;  // the part's content type, "application/octet-stream" when none
  std::string_view bytes;         // REQUIRES: not empty and at most kMaxClientFileBytes
};

// Stores one file as a pending message of the company with its attachment, both in one
// transaction (a message never stands without its file). The message's `imap_uid` is `at` in
// milliseconds since the epoch, or the company's last client-upload uid + 1 when that is larger,
// so two files stored in the same millisecond never clash; `received_at` is `at` in UTC. `sender`
// is the uploading user's id (or "client"). The id of the message. Failure: Storage (nothing
// stored then).
Result<std::int64_t> store_client_file(storage::Pool& pool, std::string_view company_id, std::string_view sender,
                                       const ClientFile& file, clock::TimePoint at);

// One stored file of an upload.
struct UploadedFile {
  std::int64_t message_id = 0;
  std::string filename;
  std::size_t bytes = 0;
};

// Every non-empty part of the multipart form `body`, whatever its name, stored on its own with
// store_client_file (at the time of each), in order. A later failure leaves the files stored
// before it. Failure: Validation "error.client.upload_too_large" (a part over
// kMaxClientFileBytes), Import "read: ..." / "Upload error: ..." (a part's content or framing does
// not read), Validation "error.client.no_files" (no non-empty part); Storage.
Result<std::vector<UploadedFile>> store_client_form(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view sender, std::string_view body,
                                                    std::string boundary);

}  // namespace mendavor::collaboration::client_portal
