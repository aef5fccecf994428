// The enrolment answer: secret, URI and QR image in one step.
#include "totp/enrolment.h"

#include <openssl/crypto.h>

#include "totp/base32.h"
#include "totp/otpauth_uri.h"
#include "totp/qr_png.h"
#include "totp/totp.h"

namespace mendavor::totp {

Result<TotpEnrolment> new_totp_enrolment(std::string_view username) {
  Secret key = TRY(new_secret());
  auto uri = otpauth_uri(key, kIssuer, username);
  TotpEnrolment enrolment;
  if (uri) enrolment.secret = base32_encode(key);
  OPENSSL_cleanse(key.data(), key.size());
  if (!uri) return fail(std::move(uri).error());
  enrolment.qr_uri = std::move(*uri);
  enrolment.qr_image = TRY(qr_png_data_uri(enrolment.qr_uri));
  return enrolment;
}

}  // namespace mendavor::totp
