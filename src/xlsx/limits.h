// The caps that keep an untrusted workbook from taking unbounded memory or time.
//
// An xlsx file is a ZIP archive of XML parts; a few kilobytes can inflate to gigabytes, so every
// size is counted on the bytes actually unpacked, not on what the archive declares.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendavor::xlsx {

inline constexpr std::size_t kMebibyte = 1024 * 1024;

struct Limits {
  std::size_t max_file_bytes = 16 * kMebibyte;     // the xlsx file itself
  std::size_t max_parts = 10'000;                  // entries of the ZIP archive; also caps sheets and relationships
  std::uint64_t max_part_bytes = 32 * kMebibyte;   // one unpacked part (a worksheet, the shared strings, ...)
  std::uint64_t max_total_bytes = 64 * kMebibyte;  // all parts unpacked over the workbook's life
  std::size_t max_shared_strings = 500'000;
  std::size_t max_styles = 100'000;        // cell formats and number formats (Excel allows about 65,000)
  std::size_t max_cells = 500'000;         // cells with a value in one worksheet
  std::size_t max_grid_cells = 1'000'000;  // rows × columns of one worksheet's used range
};

}  // namespace mendavor::xlsx
