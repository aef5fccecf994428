// Reading back the ZIP archives the server writes, for tests: every entry with its name, its
// central-directory method and MS-DOS time and date (read from the raw bytes, so that no time
// zone plays a part), and its unpacked content (through libzip). Header-only; the test binary
// links libzip.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::testing {

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;  // 8: deflate
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::string content;
};

inline std::uint32_t zip_le(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The entries in central-directory order; nothing when the bytes are no archive libzip opens.
inline std::optional<std::vector<ZipEntry>> read_zip_entries(std::string_view bytes) {
  if (bytes.size() < 22 || bytes.substr(bytes.size() - 22, 4) != std::string_view("PK\x05\x06", 4)) return std::nullopt;
  const std::size_t end = bytes.size() - 22;
  const std::uint32_t count = zip_le(bytes, end + 10, 2);
  std::size_t at = zip_le(bytes, end + 16, 4);
  std::vector<ZipEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 46 > bytes.size() || bytes.substr(at, 4) != std::string_view("PK\x01\x02", 4)) return std::nullopt;
    ZipEntry entry;
    entry.method = static_cast<std::uint16_t>(zip_le(bytes, at + 10, 2));
    entry.dos_time = static_cast<std::uint16_t>(zip_le(bytes, at + 12, 2));
    entry.dos_date = static_cast<std::uint16_t>(zip_le(bytes, at + 14, 2));
    const std::size_t name_length = zip_le(bytes, at + 28, 2);
    entry.name = std::string(bytes.substr(at + 46, name_length));
    at += 46 + name_length + zip_le(bytes, at + 30, 2) + zip_le(bytes, at + 32, 2);
    entries.push_back(std::move(entry));
  }

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    if (source) zip_source_free(source);
    return std::nullopt;
  }
  bool ok = zip_get_num_entries(archive, 0) == static_cast<zip_int64_t>(entries.size());
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    if (file == nullptr) {
      ok = false;
      break;
    }
    char buffer[65536];
    zip_int64_t got = 0;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
      entries[i].content.append(buffer, static_cast<std::size_t>(got));
    ok = got == 0;
    zip_fclose(file);
  }
  zip_discard(archive);
  if (!ok) return std::nullopt;
  return entries;
}

// The names, in order.
inline std::vector<std::string> zip_names(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const ZipEntry& entry : entries) names.push_back(entry.name);
  return names;
}

}  // namespace mendavor::testing
