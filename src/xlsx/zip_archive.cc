// Reading the ZIP container of a workbook with libzip, from memory, under the caps.
#include "xlsx/zip_archive.h"

#include <zip.h>

#include <fmt/format.h>

namespace mendavor::xlsx::detail {
namespace {

DomainError refusal(std::string text) {
  return DomainError::import_error(std::move(text));
}

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
  return bytes.starts_with(prefix);
}

// How many more bytes may be asked for under `limit` when `used` are spent: one more than allowed,
// so that reaching a cap exactly is no refusal but passing it is.
std::uint64_t room(std::uint64_t limit, std::uint64_t used) {
  if (used > limit) return 0;
  std::uint64_t left = limit - used;
  return left == UINT64_MAX ? left : left + 1;
}

}  // namespace

std::string describe_size(std::uint64_t bytes) {
  if (bytes >= kMebibyte && bytes % kMebibyte == 0) return fmt::format("{} MiB", bytes / kMebibyte);
  return fmt::format("{} bytes", bytes);
}

// ---- PartStream ----

PartStream::PartStream(ZipArchive& archive, zip_file* file, std::string name)
    : archive_(&archive), file_(file), name_(std::move(name)) {}

PartStream::PartStream(PartStream&& other) noexcept
    : archive_(other.archive_),
      file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      read_(other.read_),
      error_(std::move(other.error_)) {}

PartStream::~PartStream() {
  if (file_ != nullptr) zip_fclose(file_);
}

Result<std::size_t> PartStream::read(char* buffer, std::size_t size) {
  if (error_) return fail(*error_);
  const Limits& limits = archive_->limits_;
  std::uint64_t want = std::min<std::uint64_t>(
      {size, room(limits.max_part_bytes, read_), room(limits.max_total_bytes, archive_->total_read_)});
  zip_int64_t got = zip_fread(file_, buffer, want);
  if (got < 0) {
    int code = zip_error_code_zip(zip_file_get_error(file_));
    if (code == ZIP_ER_MEMORY) {
      error_ = DomainError::internal("out of memory while unpacking the spreadsheet");
    } else {
      error_ = refusal(fmt::format("the spreadsheet is damaged: part '{}' cannot be unpacked", name_));
    }
    return fail(*error_);
  }
  read_ += static_cast<std::uint64_t>(got);
  archive_->total_read_ += static_cast<std::uint64_t>(got);
  if (read_ > limits.max_part_bytes) {
    error_ = refusal(fmt::format("the spreadsheet is too large: part '{}' unpacks to more than {}", name_,
                                 describe_size(limits.max_part_bytes)));
    return fail(*error_);
  }
  if (archive_->total_read_ > limits.max_total_bytes) {
    error_ = refusal(
        fmt::format("the spreadsheet is too large: it unpacks to more than {}", describe_size(limits.max_total_bytes)));
    return fail(*error_);
  }
  return static_cast<std::size_t>(got);
}

// ---- ZipArchive ----

ZipArchive::ZipArchive(std::vector<char> bytes, const Limits& limits) : bytes_(std::move(bytes)), limits_(limits) {}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::open(std::string_view bytes, const Limits& limits) {
  if (bytes.size() > limits.max_file_bytes) {
    return fail(refusal(
        fmt::format("the spreadsheet is too large: the file is larger than {}", describe_size(limits.max_file_bytes))));
  }
  // A password-protected xlsx, and the old .xls format, are compound documents rather than ZIP
  // archives; name them so the user knows what to do instead of reading "not a ZIP archive".
  if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return fail(
        refusal("the file is an old-style (.xls) or password-protected workbook; save it as .xlsx without a password"));
  }
  if (bytes.empty()) return fail(refusal("the file is empty"));

  std::unique_ptr<ZipArchive> archive(new ZipArchive(std::vector<char>(bytes.begin(), bytes.end()), limits));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive->bytes_.data(), archive->bytes_.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return fail(DomainError::internal("out of memory while opening the spreadsheet"));
  }
  archive->archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive->archive_ == nullptr) {
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    zip_source_free(source);  // still ours: the archive takes the source only when it opens
    if (code == ZIP_ER_MEMORY) return fail(DomainError::internal("out of memory while opening the spreadsheet"));
    if (code == ZIP_ER_NOZIP) return fail(refusal("the file is not an xlsx workbook (not a ZIP archive)"));
    return fail(refusal("the file is not an xlsx workbook (the ZIP archive is damaged)"));
  }
  zip_error_fini(&error);

  zip_int64_t entries = zip_get_num_entries(archive->archive_, 0);
  if (entries < 0 || static_cast<std::uint64_t>(entries) > limits.max_parts) {
    return fail(refusal(fmt::format("the spreadsheet has too many parts (more than {})", limits.max_parts)));
  }
  return archive;
}

std::int64_t ZipArchive::locate(std::string_view name) const {
  std::string z(name);
  if (z.find('\0') != std::string::npos) return -1;
  return zip_name_locate(archive_, z.c_str(), ZIP_FL_NOCASE);
}

bool ZipArchive::contains(std::string_view name) const {
  return locate(name) >= 0;
}

Result<PartStream> ZipArchive::open_part(std::string_view name) {
  std::int64_t index = locate(name);
  if (index < 0) return fail(refusal(fmt::format("the spreadsheet is damaged: part '{}' is missing", name)));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0) {
    // The declared size may lie, which the counting in read() catches; an honest one lets a bomb be
    // refused before anything is unpacked.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limits_.max_part_bytes) {
      return fail(refusal(fmt::format("the spreadsheet is too large: part '{}' unpacks to more than {}", name,
                                      describe_size(limits_.max_part_bytes))));
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      return fail(refusal(fmt::format("the spreadsheet is encrypted: part '{}' cannot be read", name)));
    }
  }
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    int code = zip_error_code_zip(zip_get_error(archive_));
    zip_error_clear(archive_);
    switch (code) {
      case ZIP_ER_MEMORY: return fail(DomainError::internal("out of memory while unpacking the spreadsheet"));
      case ZIP_ER_NOPASSWD:
      case ZIP_ER_WRONGPASSWD:
      case ZIP_ER_ENCRNOTSUPP:
        return fail(refusal(fmt::format("the spreadsheet is encrypted: part '{}' cannot be read", name)));
      case ZIP_ER_COMPNOTSUPP:
        return fail(refusal(fmt::format("the spreadsheet uses an unsupported compression method (part '{}')", name)));
      default: return fail(refusal(fmt::format("the spreadsheet is damaged: part '{}' cannot be unpacked", name)));
    }
  }
  return PartStream(*this, file, std::string(name));
}

}  // namespace mendavor::xlsx::detail
