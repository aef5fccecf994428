// Header reading for PNG, JPEG, TIFF and WebP. Every read is bounds-checked: a short or lying
// header gives "unknown", never a read past the upload.
#include "image_header.h"

#include <cstddef>

namespace pirvo {
namespace {

// Reads format, pixel size, stated resolution, transparency and sample depth straight from an
// upload's header bytes, without decoding pixels. The public functions sniff the format from the
// leading magic bytes first and then branch to a reader for that format. JPEG and PNG readers pass
// a callback to a walker that stops at the image data, while one TIFF directory reader serves both
// TIFF files and the EXIF block of a JPEG. Resolutions come out in dots per inch whatever unit the
// file uses.
constexpr double kMillimetresPerInch = 25.4;

// A non-owning view, so the upload must outlive it. The number readers do no checking of their
// own: call has() for the whole range first. text() and slice() do check, and never return a
// shortened range.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  size_t size() const { return data_.size(); }
  // Written as a subtraction because at + count could wrap around for a huge count. Testing `at`
  // first keeps the subtraction from going below zero: with 10 bytes, at 8 and count 4, it
  // compares 4 with 2 and refuses.
  bool has(size_t at, size_t count) const { return at <= data_.size() && count <= data_.size() - at; }
  // Plain char may be signed; without the cast 0xff would widen to 0xffffffff and spoil the shifts
  // and ORs built on it.
  uint32_t u8(size_t at) const { return static_cast<unsigned char>(data_[at]); }
  uint32_t be16(size_t at) const { return (u8(at) << 8) | u8(at + 1); }
  uint32_t be32(size_t at) const { return (be16(at) << 16) | be16(at + 2); }
  uint32_t le16(size_t at) const { return u8(at) | (u8(at + 1) << 8); }
  uint32_t le24(size_t at) const { return le16(at) | (u8(at + 2) << 16); }
  uint32_t le32(size_t at) const { return le16(at) | (le16(at + 2) << 16); }
  std::string_view text(size_t at, size_t count) const { return has(at, count) ? data_.substr(at, count) : ""; }
  Bytes slice(size_t at, size_t count) const { return Bytes(has(at, count) ? data_.substr(at, count) : ""); }

 private:
  std::string_view data_;
};

// A TIFF structure (a TIFF file, or the EXIF block of a JPEG): the first directory's tags.
class TiffDirectory {
 public:
  // valid_ stays false on each early return, which makes find() answer nothing. The byte order
  // must be settled before u32(4), since u16 and u32 depend on it. Offsets count from the start of
  // the given bytes.
  explicit TiffDirectory(Bytes bytes) : bytes_(bytes) {
    if (!bytes_.has(0, 8)) return;
    little_ = bytes_.text(0, 2) == "II";
    if (!little_ && bytes_.text(0, 2) != "MM") return;
    size_t ifd = u32(4);
    if (!bytes_.has(ifd, 2)) return;
    first_entry_ = ifd + 2;
    count_ = u16(ifd);
    valid_ = true;
  }

  // A SHORT or LONG tag's value.
  std::optional<uint32_t> integer(uint32_t tag) const {
    auto entry = find(tag);
    if (!entry) return std::nullopt;
    uint32_t type = u16(*entry + 2);
    // The value sits inline in the entry's last four bytes, and a SHORT fills the first two.
    // Big-endian 300 is stored as 01 2c 00 00, so reading it with u32 would give 19660800.
    if (type == 3) return u16(*entry + 8);
    if (type == 4) return u32(*entry + 8);
    return std::nullopt;
  }

  // A RATIONAL tag's value (stored behind an offset); nothing for a zero denominator.
  std::optional<double> rational(uint32_t tag) const {
    auto entry = find(tag);
    if (!entry || u16(*entry + 2) != 5) return std::nullopt;
    size_t at = u32(*entry + 8);
    if (!bytes_.has(at, 8) || u32(at + 4) == 0) return std::nullopt;
    return static_cast<double>(u32(at)) / u32(at + 4);
  }

 private:
  uint32_t u16(size_t at) const { return little_ ? bytes_.le16(at) : bytes_.be16(at); }
  uint32_t u32(size_t at) const { return little_ ? bytes_.le32(at) : bytes_.be32(at); }

  // The entry count comes from the upload, so each 12-byte entry is checked before it is read; a
  // count of 65535 in a short file ends at the first entry that does not fit. With a repeated tag
  // the first one wins.
  std::optional<size_t> find(uint32_t tag) const {
    if (!valid_) return std::nullopt;
    for (uint32_t k = 0; k < count_; ++k) {
      size_t entry = first_entry_ + size_t{k} * 12;
      if (!bytes_.has(entry, 12)) return std::nullopt;
      if (u16(entry) == tag) return entry;
    }
    return std::nullopt;
  }

  Bytes bytes_;
  bool little_ = false;
  bool valid_ = false;
  size_t first_entry_ = 0;
  uint32_t count_ = 0;
};

constexpr uint32_t kTagWidth = 256;
constexpr uint32_t kTagHeight = 257;
constexpr uint32_t kTagXResolution = 282;
constexpr uint32_t kTagYResolution = 283;
constexpr uint32_t kTagResolutionUnit = 296;

// TIFF resolution units: 1 none, 2 inch (the default), 3 centimetre. A missing vertical
// resolution is taken as the horizontal one.
std::optional<Resolution> tiff_resolution(const TiffDirectory& directory) {
  auto across = directory.rational(kTagXResolution);
  if (!across || *across <= 0) return std::nullopt;
  auto down = directory.rational(kTagYResolution);
  if (!down || *down <= 0) down = across;
  uint32_t unit = directory.integer(kTagResolutionUnit).value_or(2);
  if (unit == 2) return Resolution{*across, *down};
  // Dots per centimetre times 2.54: 118 becomes 299.72 dots per inch.
  if (unit == 3) return Resolution{*across * kMillimetresPerInch / 10, *down * kMillimetresPerInch / 10};
  return std::nullopt;
}

// Calls `visit(marker, segment_start, segment_length)` for each JPEG segment before the image
// data; stops when `visit` returns true.
template <typename Visit>
void walk_jpeg_segments(Bytes b, Visit visit) {
  // Skips the two-byte start-of-image marker.
  size_t i = 2;
  while (b.has(i, 4)) {
    if (b.u8(i) != 0xff) {  // stray bytes between segments: skipped, as decoders do
      ++i;
      continue;
    }
    uint32_t marker = b.u8(i + 1);
    if (marker == 0xff) {  // fill byte
      // Moves one byte, not two, so the last 0xff of a run is still paired with its marker: ff ff
      // e0 is read as ff e0 on the next turn.
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // markers without a length
      i += 2;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) return;  // image data or end
    size_t length = b.be16(i + 2);
    // The length counts its own two bytes, so less than 2 would make length - 2 wrap. A length of
    // 16 means 14 data bytes at i + 4 and the next marker at i + 18.
    if (length < 2 || !b.has(i + 2, length)) return;
    if (visit(marker, i + 4, length - 2)) return;
    i += 2 + length;
  }
}

// The range c0 to cf holds the frame headers, except c4 (Huffman tables), c8 (reserved) and cc
// (arithmetic coding conditioning).
bool is_start_of_frame(uint32_t marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<PixelSize> jpeg_size(Bytes b) {
  std::optional<PixelSize> size;
  walk_jpeg_segments(b, [&](uint32_t marker, size_t at, size_t length) {
    if (!is_start_of_frame(marker) || length < 5) return false;
    // A frame header holds one byte of sample precision, then height, then width, hence the
    // swapped offsets.
    size = PixelSize{b.be16(at + 3), b.be16(at + 1)};
    return true;
  });
  return size;
}

// Both sources are collected up to the frame header, and JFIF wins whichever came first. A JFIF
// segment whose unit is neither inch nor centimetre leaves `jfif` unset, so EXIF can still answer.
std::optional<Resolution> jpeg_resolution(Bytes b) {
  std::optional<Resolution> jfif, exif;
  walk_jpeg_segments(b, [&](uint32_t marker, size_t at, size_t length) {
    // The explicit length keeps the NUL in the comparison; a bare literal would end at it and
    // never equal five bytes.
    if (marker == 0xe0 && length >= 12 && b.text(at, 5) == std::string_view("JFIF\0", 5)) {
      const uint32_t units = b.u8(at + 7), across = b.be16(at + 8), down = b.be16(at + 10);
      const double per_inch = units == 1 ? 1.0 : units == 2 ? kMillimetresPerInch / 10 : 0.0;
      if (across > 0 && per_inch > 0) jfif = Resolution{across * per_inch, (down > 0 ? down : across) * per_inch};
    } else if (marker == 0xe1 && length > 6 && b.text(at, 6) == std::string_view("Exif\0\0", 6)) {
      exif = tiff_resolution(TiffDirectory(b.slice(at + 6, length - 6)));
    }
    return is_start_of_frame(marker);
  });
  return jfif ? jfif : exif;
}

// Calls `visit(type, data_start, data_length)` for each PNG chunk before the image data.
template <typename Visit>
void walk_png_chunks(Bytes b, Visit visit) {
  size_t i = 8;
  while (b.has(i, 12)) {
    size_t length = b.be32(i);
    std::string_view type = b.text(i + 4, 4);
    if (type == "IDAT" || !b.has(i + 8, length)) return;
    visit(type, i + 8, length);
    // Four bytes each of length, type and checksum surround the data: a 13-byte IHDR at 8 puts the
    // next chunk at 33.
    i += 12 + length;
  }
}

std::optional<Resolution> png_resolution(Bytes b) {
  std::optional<Resolution> resolution;
  walk_png_chunks(b, [&](std::string_view type, size_t at, size_t length) {
    constexpr uint32_t kUnitMetre = 1;
    if (type != "pHYs" || length != 9 || b.u8(at + 8) != kUnitMetre || b.be32(at) == 0 || b.be32(at + 4) == 0) return;
    // 11811 pixels per metre gives 299.9994 dots per inch.
    resolution = Resolution{b.be32(at) * kMillimetresPerInch / 1000, b.be32(at + 4) * kMillimetresPerInch / 1000};
  });
  return resolution;
}

bool png_has_alpha(Bytes b) {
  constexpr uint32_t kGrayAlpha = 4, kColourAlpha = 6;
  // Byte 25 is the colour type in IHDR. A header too short to hold it counts as having alpha.
  if (!b.has(25, 1) || b.u8(25) == kGrayAlpha || b.u8(25) == kColourAlpha) return true;
  bool transparency = false;
  walk_png_chunks(b, [&](std::string_view type, size_t, size_t) { transparency = transparency || type == "tRNS"; });
  return transparency;
}

// Offsets include the 12-byte RIFF header and the 8-byte chunk header. VP8X and VP8L store each
// side minus one, so 639 means 640; VP8 stores the side itself in 14 bits, with scaling bits above
// that the mask removes.
std::optional<PixelSize> webp_size(Bytes b) {
  std::string_view chunk = b.text(12, 4);
  if (chunk == "VP8X" && b.has(24, 6)) return PixelSize{b.le24(24) + 1ull, b.le24(27) + 1ull};
  if (chunk == "VP8 " && b.has(26, 4)) return PixelSize{b.le16(26) & 0x3fff, b.le16(28) & 0x3fff};
  if (chunk == "VP8L" && b.has(21, 4)) {
    uint32_t bits = b.le32(21);
    return PixelSize{(bits & 0x3fff) + 1ull, ((bits >> 14) & 0x3fff) + 1ull};
  }
  return std::nullopt;
}

std::optional<PixelSize> tiff_size(Bytes b) {
  TiffDirectory directory(b);
  auto width = directory.integer(kTagWidth), height = directory.integer(kTagHeight);
  if (!width || !height) return std::nullopt;
  return PixelSize{*width, *height};
}

}  // namespace

ImageFormat sniff_format(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::png;
  if (starts("\xff\xd8\xff")) return ImageFormat::jpeg;
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return ImageFormat::tiff;
  // RIFF also wraps other formats, so the type at byte 8 decides. The size test comes first
  // because substr throws when its start lies past the end.
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return ImageFormat::webp;
  return ImageFormat::unknown;
}

std::optional<PixelSize> header_pixel_size(std::string_view bytes) {
  Bytes b(bytes);
  std::optional<PixelSize> size;
  switch (sniff_format(bytes)) {
    case ImageFormat::png:
      if (b.has(16, 8)) size = PixelSize{b.be32(16), b.be32(20)};
      break;
    case ImageFormat::jpeg: size = jpeg_size(b); break;
    case ImageFormat::tiff: size = tiff_size(b); break;
    case ImageFormat::webp: size = webp_size(b); break;
    case ImageFormat::unknown: break;
  }
  // A zero side counts as no size; JPEG, for one, allows a zero height in its frame header.
  if (size && (size->width == 0 || size->height == 0)) return std::nullopt;
  return size;
}

// Answers true unless the header rules alpha out, so TIFF, WebP and unknown data all count as
// possibly transparent.
bool may_have_alpha(std::string_view bytes) {
  switch (sniff_format(bytes)) {
    case ImageFormat::png: return png_has_alpha(Bytes(bytes));
    case ImageFormat::jpeg: return false;
    case ImageFormat::tiff:
    case ImageFormat::webp:
    case ImageFormat::unknown: break;
  }
  return true;
}

bool may_have_wide_samples(std::string_view bytes) {
  Bytes b(bytes);
  switch (sniff_format(bytes)) {
    // Byte 24 is the IHDR bit depth; when it is absent, the answer leans to wide samples.
    case ImageFormat::png: return !b.has(24, 1) || b.u8(24) == 16;
    case ImageFormat::tiff: return true;
    case ImageFormat::jpeg:
    case ImageFormat::webp:
    case ImageFormat::unknown: break;
  }
  return false;
}

std::optional<double> stated_dpi(std::string_view bytes) {
  const std::optional<Resolution> resolution = stated_resolution(bytes);
  if (!resolution) return std::nullopt;
  return resolution->across;
}

std::optional<Resolution> stated_resolution(std::string_view bytes) {
  Bytes b(bytes);
  switch (sniff_format(bytes)) {
    case ImageFormat::png: return png_resolution(b);
    case ImageFormat::jpeg: return jpeg_resolution(b);
    case ImageFormat::tiff: return tiff_resolution(TiffDirectory(b));
    case ImageFormat::webp:
    case ImageFormat::unknown: break;
  }
  return std::nullopt;
}

}  // namespace pirvo
