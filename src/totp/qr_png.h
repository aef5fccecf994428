// QR codes (ISO/IEC 18004) drawn as 8-bit greyscale PNG images, for the authenticator set-up.
//
// The symbol is the smallest version that holds the text at error-correction level M; within that
// version the level is raised to Q or H when the text still fits, since the extra redundancy
// costs nothing in size. Each module is 8 x 8 pixels, dark modules black (0) on white (255), with
// a white quiet zone of 4 modules (32 pixels) on every side: n modules give n * 8 + 64 pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::totp {

enum class QrLevel { L, M, Q, H };

inline constexpr int kQrModulePixels = 8;
inline constexpr int kQrQuietModules = 4;

struct QrSymbol {
  int version = 0;                 // 1..40
  QrLevel level = QrLevel::M;      // the error-correction level in use
  int size = 0;                    // modules per side: 17 + 4 * version
  std::vector<std::uint8_t> dark;  // size * size, row by row from the top left; 1 = dark module
};

// The symbol of `text` by the rules above; the encoder mixes numeric, alphanumeric and byte
// segments to keep the symbol small. Failure: Internal "QR generation failed: " and the reason
// (the text has a NUL byte, or is too long for version 40). Thread-safe.
Result<QrSymbol> encode_qr(std::string_view text);

// The PNG bytes of `symbol` drawn as above. Failure: Internal "QR generation failed: " and the
// reason. Thread-safe.
Result<std::vector<std::uint8_t>> render_qr_png(const QrSymbol& symbol);

// "data:image/png;base64," and the padded standard base64 text of the PNG of `text`'s symbol.
// Failure as encode_qr and render_qr_png. Thread-safe.
Result<std::string> qr_png_data_uri(std::string_view text);

}  // namespace mendavor::totp
