// A new TOTP enrolment: the secret, its key URI and the QR image, all made before anything is
// stored, so a failure leaves the user's current secret in force.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::totp {

// All three members carry the secret: never log them.
struct TotpEnrolment {
  std::string secret;    // 32 characters of unpadded base32: the text to store (sealed) and show
  std::string qr_uri;    // otpauth://totp/Mendavor:<user>?secret=...&issuer=Mendavor
  std::string qr_image;  // data:image/png;base64,... of qr_uri's QR code
};

// A new 20-byte secret for the user `username`, with its URI (issuer kIssuer) and QR image.
// Failure: Internal "TOTP error: ..." for a user name containing ":"; Internal "QR generation
// failed: ..."; Internal when the random generator fails. Thread-safe.
Result<TotpEnrolment> new_totp_enrolment(std::string_view username);

}  // namespace mendavor::totp
