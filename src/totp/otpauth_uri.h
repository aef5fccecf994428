// The key URI that authenticator apps read from a QR code:
//   otpauth://totp/ISSUER:ACCOUNT?secret=BASE32&issuer=ISSUER
// Algorithm, digits and period are left out because the system's values (SHA1, 6, 30) are the
// format's defaults; an app that is told them explicitly gains nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::totp {

// The issuer every URI of this system names.
inline constexpr std::string_view kIssuer = "Mendavor";

// `text` with every byte other than the ASCII letters, the digits and "-", ".", "_", "~" written
// as "%" and two upper-case hexadecimal digits ("a b@c" gives "a%20b%40c"). Thread-safe.
std::string percent_encode(std::string_view text);

// The otpauth URI of `key` for `account_name` (the user name) at `issuer`; the secret parameter
// is the unpadded base32 text of the key.
//
// Failure (Internal "TOTP error: " and the reason): an issuer or account name containing ":",
// which separates the two in the label; a key refused by check_key (totp.h). Thread-safe.
Result<std::string> otpauth_uri(std::span<const std::uint8_t> key, std::string_view issuer,
                                std::string_view account_name);

}  // namespace mendavor::totp
