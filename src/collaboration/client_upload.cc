// Storing a client's upload in the receipt intake queue.
#include "collaboration/client_upload.h"

#include <fmt/format.h>

#include "http/multipart.h"

namespace mendavor::collaboration::client_portal {
namespace {

// The uid is taken inside the insert itself, so no other writer can take the same one between a
// read and the insert.
constexpr std::string_view kInsertMessage =
    "INSERT INTO mailbox_messages (company_id, imap_uid, folder, sender, subject, received_at, attachment_count, "
    "status, source) VALUES (?1, MAX(?2, COALESCE((SELECT MAX(imap_uid) FROM mailbox_messages "
    "WHERE company_id = ?1 AND folder = ?3), 0) + 1), ?3, ?4, ?5, ?6, 1, 'pending', ?7) RETURNING id";

// ?1 is the id that kInsertMessage returns, so the message row has to be inserted first.
constexpr std::string_view kInsertAttachment =
    "INSERT INTO mailbox_attachments (message_id, filename, content_type, bytes) VALUES (?1, ?2, ?3, ?4)";

// Copies the bytes into a vector the blob owns, so the bound value does not depend on how long the
// caller's view lives.
storage::Blob blob_of(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return storage::Blob{std::vector<std::uint8_t>(data, data + bytes.size())};
}

}  // namespace

Result<std::int64_t> store_client_file(storage::Pool& pool, std::string_view company_id, std::string_view sender,
                                       const ClientFile& file, clock::TimePoint at) {
  // The uid's lower bound. With millis 5000 and a highest uid of 5000 in the folder, the insert
  // takes MAX(5000, 5001) = 5001; in an empty folder it takes MAX(5000, 1) = 5000.
  const std::int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  auto db = TRY(pool.begin_immediate());
  auto message = TRY(db.fetch_one(
      kInsertMessage, {company_id, millis, kClientUploadFolder, sender, fmt::format("Klant-upload: {}", file.filename),
                       clock::to_sql_datetime(at), kClientUploadSource}));
  const std::int64_t id = TRY(message.int64("id"));
  // A failure here returns before the commit, so the message row inserted above is not kept
  // without its attachment.
  TRY(db.execute(kInsertAttachment, {id, file.filename, file.content_type, blob_of(file.bytes)}));
  TRY(db.commit());
  return id;
}

Result<std::vector<UploadedFile>> store_client_form(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view sender, std::string_view body,
                                                    std::string boundary) {
  std::vector<UploadedFile> stored;
  std::optional<DomainError> refusal;  // stops the walk; the files stored before it stay
  auto read = http::for_each_part(body, std::move(boundary), [&](const http::MultipartPart& part) {
    // A file field left blank in a form arrives as an empty part; it is passed over and is no
    // error by itself.
    if (part.body.empty()) return http::PartStep::read_on;
    // The limit itself is allowed: 26,214,400 bytes pass, one more stops the walk.
    if (part.body.size() > kMaxClientFileBytes) {
      refusal = DomainError::validation("error.client.upload_too_large");
      return http::PartStep::stop;
    }
    // A missing and an empty file name both get the fallback, while the content type falls back
    // only when it is missing.
    const std::string filename = part.filename && !part.filename->empty() ? *part.filename : "upload.bin";
    const std::string content_type = part.content_type.value_or("application/octet-stream");
    auto id = store_client_file(pool, company_id, sender, {filename, content_type, part.body}, clock::now());
    if (!id) {
      refusal = std::move(id).error();
      return http::PartStep::stop;
    }
    stored.push_back({*id, filename, part.body.size()});
    return http::PartStep::read_on;
  });
  // The callback can only return a step, so its own error travels through `refusal`. It is looked
  // at before the walk's result, so the specific error wins.
  if (refusal) return fail(std::move(*refusal));
  if (!read) {
    const http::MultipartFailure& failure = read.error();
    return fail(DomainError::import_error((failure.in_content ? "read: " : "Upload error: ") + failure.error));
  }
  if (stored.empty()) return fail(DomainError::validation("error.client.no_files"));
  return stored;
}

}  // namespace mendavor::collaboration::client_portal
