/*
 * Wraps OpenCV's image encoder and splices hand-built metadata into the encoded bytes. The
 * byte-order helpers feed two layouts: little-endian for the TIFF directory, big-endian for JPEG
 * segments and PNG chunks. with_exif puts a tiff_block behind an APP1 header, and with_png_chunk
 * frames its data, such as that of phys_per_metre, with a length and a CRC. The splicing goes by
 * fixed offsets, so the input has to be laid out as those expect.
 */
#include "image_bytes.h"

#include <opencv2/imgcodecs.hpp>

#include <stdexcept>

namespace pirvo_test {
namespace {

std::string le16(uint32_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}
std::string le32(uint32_t v) {
  return le16(v & 0xffff) + le16(v >> 16);
}
std::string be16(uint32_t v) {
  return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}
std::string be32(uint32_t v) {
  return be16(v >> 16) + be16(v & 0xffff);
}

uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The bracket is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::string encode(const cv::Mat& image, const std::string& extension, const std::vector<int>& params) {
  std::vector<unsigned char> bytes;
  if (!cv::imencode(extension, image, bytes, params)) throw std::runtime_error("cannot encode " + extension);
  return std::string(bytes.begin(), bytes.end());
}

std::string tiff_block(const std::vector<TiffTag>& tags) {
  const uint32_t ifd_size = 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  std::string entries, values;
  for (const TiffTag& t : tags) {
    entries += le16(t.tag) + le16(t.type) + le32(1);
    if (t.type == 5) {
      // Offsets count from the TIFF header: with two tags the directory takes 2 + 24 + 4 = 30
      // bytes, so the first rational lies at 38 and a second at 46.
      entries += le32(8 + ifd_size + static_cast<uint32_t>(values.size()));
      values += le32(t.value) + le32(1);
    } else {
      entries += le16(t.value) + le16(0);
    }
  }
  return std::string("II*\0", 4) + le32(8) + le16(static_cast<uint32_t>(tags.size())) + entries + le32(0) + values;
}

std::string with_exif(const std::string& jpeg, const std::vector<TiffTag>& tags) {
  const std::string payload = std::string("Exif\0\0", 6) + tiff_block(tags);
  // The length counts its own two bytes but not the marker.
  const std::string segment = "\xff\xe1" + be16(static_cast<uint32_t>(payload.size()) + 2) + payload;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string with_jfif_density(std::string jpeg, uint8_t units, uint16_t density, uint16_t down) {
  if (jpeg.compare(6, 5, std::string("JFIF\0", 5)) != 0) throw std::runtime_error("no JFIF segment");
  jpeg[13] = static_cast<char>(units);
  jpeg.replace(14, 4, be16(density) + be16(down == 0 ? density : down));
  return jpeg;
}

std::string with_png_chunk(const std::string& png, const std::string& type, const std::string& data) {
  // Signature, then the length, type, 13 data bytes and CRC of the header chunk: 33 bytes.
  constexpr size_t kAfterHeaderChunk = 8 + 4 + 4 + 13 + 4;
  const std::string chunk = be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
  return png.substr(0, kAfterHeaderChunk) + chunk + png.substr(kAfterHeaderChunk);
}

std::string phys_per_metre(uint32_t pixels_per_metre, uint32_t down) {
  return be32(pixels_per_metre) + be32(down == 0 ? pixels_per_metre : down) + std::string(1, '\1');
}

}  // namespace pirvo_test
