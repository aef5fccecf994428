// QR symbols from libqrencode, PNG images from libpng's simplified writer.
#include "totp/qr_png.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <png.h>
#include <qrencode.h>

#include "crypto/base64.h"

namespace mendavor::totp {
namespace {

using QrHandle = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

DomainError qr_failure(std::string_view reason) {
  return DomainError::internal("QR generation failed: " + std::string(reason));
}

QRecLevel to_library(QrLevel level) {
  switch (level) {
    case QrLevel::L: return QR_ECLEVEL_L;
    case QrLevel::M: return QR_ECLEVEL_M;
    case QrLevel::Q: return QR_ECLEVEL_Q;
    case QrLevel::H: return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_M;
}

// `version` 0 lets the library pick the smallest version; a given version grows when the text
// does not fit it.
QrHandle encode(const std::string& text, int version, QrLevel level) {
  return QrHandle(QRcode_encodeString(text.c_str(), version, to_library(level), QR_MODE_8, 1), &QRcode_free);
}

}  // namespace

Result<QrSymbol> encode_qr(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(qr_failure("the text contains a NUL byte"));
  if (text.empty()) return fail(qr_failure("the text is empty"));
  const std::string input(text);

  errno = 0;
  QrHandle code = encode(input, 0, QrLevel::M);
  if (!code) {
    const int error = errno;
    return fail(qr_failure(error == ERANGE ? "the text is too long for a QR code"
                           : error != 0    ? std::strerror(error)
                                           : "the encoder gave no symbol"));
  }
  QrLevel level = QrLevel::M;
  const int version = code->version;
  for (QrLevel higher : {QrLevel::H, QrLevel::Q}) {
    QrHandle boosted = encode(input, version, higher);
    if (boosted && boosted->version == version) {
      code = std::move(boosted);
      level = higher;
      break;
    }
  }

  QrSymbol symbol;
  symbol.version = version;
  symbol.level = level;
  symbol.size = code->width;
  const auto modules = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  symbol.dark.resize(modules);
  for (std::size_t i = 0; i < modules; ++i) symbol.dark[i] = code->data[i] & 1;  // bit 0: dark
  return symbol;
}

Result<std::vector<std::uint8_t>> render_qr_png(const QrSymbol& symbol) {
  if (symbol.size <= 0 || symbol.dark.size() != static_cast<std::size_t>(symbol.size) * symbol.size) {
    return fail(qr_failure("the symbol's module grid does not match its size"));
  }
  const int side = symbol.size * kQrModulePixels + 2 * kQrQuietModules * kQrModulePixels;
  const int origin = kQrQuietModules * kQrModulePixels;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < symbol.size; ++y) {
    for (int x = 0; x < symbol.size; ++x) {
      if (!symbol.dark[static_cast<std::size_t>(y) * symbol.size + x]) continue;
      for (int dy = 0; dy < kQrModulePixels; ++dy) {
        auto row = pixels.begin() + (static_cast<std::ptrdiff_t>(origin + y * kQrModulePixels + dy) * side) + origin +
                   x * kQrModulePixels;
        std::fill(row, row + kQrModulePixels, std::uint8_t{0});
      }
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return fail(qr_failure(reason));
  }
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return fail(qr_failure(reason));
  }
  png.resize(size);
  return png;
}

Result<std::string> qr_png_data_uri(std::string_view text) {
  const QrSymbol symbol = TRY(encode_qr(text));
  const std::vector<std::uint8_t> png = TRY(render_qr_png(symbol));
  return "data:image/png;base64," + crypto::base64_encode(png);
}

}  // namespace mendavor::totp
