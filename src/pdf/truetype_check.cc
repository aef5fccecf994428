/*
 * Judges a font file from its size, header and table directory, without opening the tables
 * themselves. The header's table count sets how much directory is read; each entry's range is then
 * held against the file size and its tag against the needed list.
 */
#include "pdf/truetype_check.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

namespace mendavor::pdf {
namespace {

// The tables libharu reads when it embeds a TrueType font.
constexpr std::array<std::string_view, 9> kNeededTables = {"cmap", "glyf", "head", "hhea", "hmtx",
                                                           "loca", "maxp", "name", "OS/2"};
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kDirectoryEntryBytes = 16;

std::uint32_t big_endian(const unsigned char* at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

}  // namespace

bool is_whole_truetype_file(const std::string& path) {
  std::error_code error;
  const std::uintmax_t file_size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return false;

  std::array<unsigned char, kHeaderBytes> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
  const std::uint32_t version = big_endian(header.data(), 4);
  if (version != 0x00010000 && version != 0x74727565) return false;  // 1.0 or "true"
  // The count is 16 bits wide, so the directory buffer below stays under 1 MiB (65535 × 16 bytes)
  // whatever the file claims.
  const std::size_t tables = big_endian(header.data() + 4, 2);

  std::vector<unsigned char> directory(tables * kDirectoryEntryBytes);
  if (!in.read(reinterpret_cast<char*>(directory.data()), static_cast<std::streamsize>(directory.size()))) {
    return false;
  }
  std::set<std::string_view> present;
  for (std::size_t i = 0; i < tables; ++i) {
    const unsigned char* entry = directory.data() + i * kDirectoryEntryBytes;
    // Widened to 64 bits so the sum cannot wrap: offset 0xFFFFFFF0 with length 0x20 would come to
    // 0x10 in 32 bits and pass the size test.
    const std::uint64_t offset = big_endian(entry + 8, 4);
    const std::uint64_t length = big_endian(entry + 12, 4);
    if (offset + length > file_size) return false;
    for (std::string_view needed : kNeededTables) {
      // Inserts the constant's own view, so a tag listed twice counts once and the size comparison
      // at the end holds.
      if (needed == std::string_view(reinterpret_cast<const char*>(entry), 4)) present.insert(needed);
    }
  }
  return present.size() == kNeededTables.size();
}

}  // namespace mendavor::pdf
