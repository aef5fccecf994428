// The ZIP writer on libzip: the archive lives in a libzip buffer source that outlives the archive
// handle, so that its bytes can be read out once zip_close() has written them.
#include "zip/zip_writer.h"

#include <zip.h>

#include <utility>

namespace mendavor::zip {

namespace {

// 1980-01-01 00:00:00 in MS-DOS form: the earliest time the format holds.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// The archive of no entries: an end-of-central-directory record alone (libzip writes nothing then).
constexpr std::string_view kEmptyArchive("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

std::string error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

}  // namespace

struct ZipWriter::Handles {
  zip_source_t* buffer = nullptr;  // owns the archive's bytes; kept past zip_close()
  zip_t* archive = nullptr;        // null once finished

  ~Handles() {
    if (archive != nullptr) zip_discard(archive);
    if (buffer != nullptr) zip_source_free(buffer);
  }
};

ZipWriter::ZipWriter(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<ZipWriter, std::string> ZipWriter::create() {
  zip_error_t error;
  zip_error_init(&error);
  auto handles = std::make_unique<Handles>();
  handles->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (handles->buffer == nullptr) return std::unexpected(error_text(&error));
  // The archive takes a reference; this one keeps the buffer alive after zip_close().
  zip_source_keep(handles->buffer);
  handles->archive = zip_open_from_source(handles->buffer, ZIP_TRUNCATE, &error);
  if (handles->archive == nullptr) {
    zip_source_free(handles->buffer);  // the reference the archive did not take
    return std::unexpected(error_text(&error));
  }
  zip_error_fini(&error);
  return ZipWriter(std::move(handles));
}

template <class OnFailure>
std::expected<void, EntryFailure> ZipWriter::add_source(std::string_view name, void* opaque, OnFailure on_failure) {
  zip_t* archive = handles_->archive;
  auto* source = static_cast<zip_source_t*>(opaque);
  const std::string entry_name(name);
  auto failed = [&](EntryFailure::Stage stage) {
    std::string message = zip_strerror(archive);
    on_failure();
    return std::unexpected(EntryFailure{stage, std::move(message)});
  };
  if (source == nullptr) return failed(EntryFailure::Stage::Write);
  zip_int64_t index = zip_file_add(archive, entry_name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);
    return failed(EntryFailure::Stage::Open);
  }
  auto entry = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_dostime(archive, entry, kDosTime, kDosDate, 0) != 0) {
    auto failure = failed(EntryFailure::Stage::Write);
    zip_delete(archive, entry);
    return failure;
  }
  return {};
}

std::expected<void, EntryFailure> ZipWriter::add(std::string_view name, std::string bytes) {
  zip_t* archive = handles_ ? handles_->archive : nullptr;
  if (archive == nullptr) return std::unexpected(EntryFailure{EntryFailure::Stage::Open, "archive is finished"});
  contents_.push_back(std::move(bytes));
  const std::string& content = contents_.back();
  return add_source(name, zip_source_buffer(archive, content.data(), content.size(), 0), [&] { contents_.pop_back(); });
}

std::expected<void, EntryFailure> ZipWriter::add_file(std::string_view name, std::FILE* file) {
  zip_t* archive = handles_ ? handles_->archive : nullptr;
  if (archive == nullptr) {
    std::fclose(file);
    return std::unexpected(EntryFailure{EntryFailure::Stage::Open, "archive is finished"});
  }
  // The source owns the file once made: freeing it (or closing the archive) closes the file.
  zip_source_t* source = zip_source_filep(archive, file, 0, -1);
  if (source == nullptr) std::fclose(file);
  return add_source(name, source, [] {});
}

std::expected<std::string, std::string> ZipWriter::finish() {
  if (!handles_ || handles_->archive == nullptr) return std::unexpected(std::string("archive is finished"));
  zip_t* archive = std::exchange(handles_->archive, nullptr);
  const bool empty = zip_get_num_entries(archive, 0) == 0;
  if (zip_close(archive) != 0) {
    std::string message = zip_strerror(archive);
    zip_discard(archive);
    contents_.clear();
    return std::unexpected(std::move(message));
  }
  contents_.clear();
  if (empty) return std::string(kEmptyArchive);

  zip_source_t* buffer = handles_->buffer;
  auto source_failure = [&] {
    zip_error_t* error = zip_source_error(buffer);
    return std::unexpected(std::string(zip_error_strerror(error)));
  };
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return source_failure();
  if (zip_source_open(buffer) != 0) return source_failure();
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    zip_int64_t got = zip_source_read(buffer, bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  zip_source_close(buffer);
  if (filled != bytes.size()) return std::unexpected(std::string("archive buffer ended early"));
  return bytes;
}

}  // namespace mendavor::zip
