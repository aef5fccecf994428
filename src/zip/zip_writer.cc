// The ZIP writer on libzip. The archive is written by libzip into a source of our own over an
// unnamed temporary file, which outlives the archive handle so that its bytes can be read out
// once zip_close() has written them; the spooled entries are ranges of a second such file.
#include "zip/zip_writer.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace mendavor::zip {

namespace {

// 1980-01-01 00:00:00 in MS-DOS form: the earliest time the format holds.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// The archive of no entries: an end-of-central-directory record alone (libzip writes nothing then).
constexpr std::string_view kEmptyArchive("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// The size of the pieces finish_into() hands on.
constexpr std::size_t kPiece = 256 * 1024;

std::string error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// An unnamed temporary file (it goes when closed), read and written at given offsets.
struct TemporaryFile {
  std::FILE* file = std::tmpfile();

  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file != nullptr) std::fclose(file);
  }

  int fd() const { return ::fileno(file); }

  bool write_at(std::uint64_t offset, const void* data, std::size_t size) const {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t written = ::pwrite(fd(), bytes, size, static_cast<off_t>(offset));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes += written;
      size -= static_cast<std::size_t>(written);
      offset += static_cast<std::uint64_t>(written);
    }
    return true;
  }

  // Reads up to `size` bytes at `offset`; how many, or -1.
  zip_int64_t read_at(std::uint64_t offset, void* data, std::size_t size) const {
    for (;;) {
      ssize_t got = ::pread(fd(), data, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
  }
};

// A source's answer to ZIP_SOURCE_STAT: its size.
zip_int64_t stat_answer(void* data, zip_uint64_t length, std::uint64_t size, zip_error_t* error) {
  if (length < sizeof(zip_stat_t)) {
    zip_error_set(error, ZIP_ER_INVAL, 0);
    return -1;
  }
  auto* stat = static_cast<zip_stat_t*>(data);
  zip_stat_init(stat);
  stat->size = size;
  stat->valid |= ZIP_STAT_SIZE;
  return sizeof(zip_stat_t);
}

// The archive's own source: libzip writes the finished archive into `file` and never reads it
// back (the archive is opened truncated). Owned by libzip; freed with the last reference.
struct ArchiveFile {
  TemporaryFile file;
  std::uint64_t size = 0;     // of the committed archive
  std::uint64_t written = 0;  // of the archive being written
  std::uint64_t at = 0;       // the write position
  std::uint64_t read_at = 0;  // the read position
  zip_error_t error;

  ArchiveFile() { zip_error_init(&error); }
  ~ArchiveFile() { zip_error_fini(&error); }

  zip_int64_t failed(int code) {
    zip_error_set(&error, code, errno);
    return -1;
  }

  zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command);
};

zip_int64_t ArchiveFile::answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
          ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
          ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_OPEN: read_at = 0; return 0;
    case ZIP_SOURCE_READ: {
      if (read_at >= size) return 0;
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - read_at));
      zip_int64_t got = file.read_at(read_at, data, wanted);
      if (got < 0) return failed(ZIP_ER_READ);
      read_at += static_cast<std::uint64_t>(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: return stat_answer(data, length, size, &error);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, length);
    case ZIP_SOURCE_SEEK: {
      zip_int64_t to = zip_source_seek_compute_offset(read_at, size, data, length, &error);
      if (to < 0) return -1;
      read_at = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(read_at);
    case ZIP_SOURCE_BEGIN_WRITE:
      written = 0;
      at = 0;
      return 0;
    case ZIP_SOURCE_WRITE:
      if (!file.write_at(at, data, static_cast<std::size_t>(length))) return failed(ZIP_ER_WRITE);
      at += length;
      written = std::max(written, at);
      return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
      zip_int64_t to = zip_source_seek_compute_offset(at, written, data, length, &error);
      if (to < 0) return -1;
      at = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(at);
    case ZIP_SOURCE_COMMIT_WRITE:
      if (std::fflush(file.file) != 0) return failed(ZIP_ER_WRITE);
      size = written;
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      written = 0;
      size = 0;
      return 0;
    case ZIP_SOURCE_FREE: delete this; return 0;
    default: zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

zip_int64_t archive_callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  return static_cast<ArchiveFile*>(self)->answer(data, length, command);
}

// One spooled entry: `size` bytes at `offset` of the writer's spool file, which outlives it.
struct SpooledRange {
  const TemporaryFile* spool = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  zip_error_t error;

  SpooledRange(const TemporaryFile* spool_file, std::uint64_t start, std::uint64_t length)
      : spool(spool_file), offset(start), size(length) {
    zip_error_init(&error);
  }
  ~SpooledRange() { zip_error_fini(&error); }

  zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command);
};

zip_int64_t SpooledRange::answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_OPEN: at = 0; return 0;
    case ZIP_SOURCE_READ: {
      if (at >= size) return 0;
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - at));
      zip_int64_t got = spool->read_at(offset + at, data, wanted);
      if (got <= 0) {
        zip_error_set(&error, ZIP_ER_READ, errno);
        return -1;
      }
      at += static_cast<std::uint64_t>(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: return stat_answer(data, length, size, &error);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, length);
    case ZIP_SOURCE_FREE: delete this; return 0;
    default: zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

zip_int64_t spooled_callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  return static_cast<SpooledRange*>(self)->answer(data, length, command);
}

}  // namespace

struct ZipWriter::Handles {
  ArchiveFile* target = nullptr;   // owned by `source`
  zip_source_t* source = nullptr;  // the archive's file; kept past zip_close()
  zip_t* archive = nullptr;        // null once finished
  TemporaryFile spool;             // the spooled entries' bytes, one after another
  std::uint64_t spooled = 0;

  ~Handles() {
    if (archive != nullptr) zip_discard(archive);
    if (source != nullptr) zip_source_free(source);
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
  auto target = std::make_unique<ArchiveFile>();
  if (target->file.file == nullptr || handles->spool.file == nullptr) {
    return std::unexpected(std::string("no temporary file for the archive"));
  }
  handles->source = zip_source_function_create(archive_callback, target.get(), &error);
  if (handles->source == nullptr) return std::unexpected(error_text(&error));
  handles->target = target.release();  // the source frees it
  // The archive takes a reference; this one keeps the file alive after zip_close().
  zip_source_keep(handles->source);
  handles->archive = zip_open_from_source(handles->source, ZIP_TRUNCATE, &error);
  if (handles->archive == nullptr) {
    zip_source_free(handles->source);  // the reference the archive did not take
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

std::expected<void, EntryFailure> ZipWriter::add_spooled(std::string_view name, std::string_view bytes) {
  zip_t* archive = handles_ ? handles_->archive : nullptr;
  if (archive == nullptr) return std::unexpected(EntryFailure{EntryFailure::Stage::Open, "archive is finished"});
  const std::uint64_t offset = handles_->spooled;
  if (!handles_->spool.write_at(offset, bytes.data(), bytes.size())) {
    return std::unexpected(EntryFailure{EntryFailure::Stage::Write, "the entry cannot be written to its spool"});
  }
  zip_error_t error;
  zip_error_init(&error);
  auto range = std::make_unique<SpooledRange>(&handles_->spool, offset, bytes.size());
  zip_source_t* source = zip_source_function_create(spooled_callback, range.get(), &error);
  zip_error_fini(&error);
  if (source != nullptr) range.release();  // the source frees it
  // A refused entry leaves its bytes in the spool unread; the next one is written after them.
  handles_->spooled += bytes.size();
  return add_source(name, source, [] {});
}

std::expected<std::uint64_t, std::string> ZipWriter::close_archive() {
  if (!handles_ || handles_->archive == nullptr) return std::unexpected(std::string("archive is finished"));
  zip_t* archive = std::exchange(handles_->archive, nullptr);
  if (zip_close(archive) != 0) {
    std::string message = zip_strerror(archive);
    zip_discard(archive);
    contents_.clear();
    return std::unexpected(std::move(message));
  }
  contents_.clear();
  return handles_->target->size;
}

std::expected<void, std::string> ZipWriter::finish_into(const Sink& sink) {
  auto closed = close_archive();
  if (!closed) return std::unexpected(std::move(closed.error()));
  const std::uint64_t size = *closed;
  if (size == 0) {
    if (!sink(kEmptyArchive)) return std::unexpected(std::string("the archive's reader stopped"));
    return {};
  }
  std::string piece(kPiece, '\0');
  for (std::uint64_t at = 0; at < size;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
    zip_int64_t got = handles_->target->file.read_at(at, piece.data(), wanted);
    if (got <= 0) return std::unexpected(std::string("the archive's file cannot be read"));
    if (!sink(std::string_view(piece.data(), static_cast<std::size_t>(got)))) {
      return std::unexpected(std::string("the archive's reader stopped"));
    }
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

std::expected<std::string, std::string> ZipWriter::finish() {
  std::string bytes;
  auto finished = finish_into([&](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  if (!finished) return std::unexpected(std::move(finished.error()));
  return bytes;
}

}  // namespace mendavor::zip
