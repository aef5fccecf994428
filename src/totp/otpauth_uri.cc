// The otpauth key URI and its percent-encoding.
#include "totp/otpauth_uri.h"

#include "totp/base32.h"
#include "totp/totp.h"

namespace mendavor::totp {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

Result<std::string> otpauth_uri(std::span<const std::uint8_t> key, std::string_view issuer,
                                std::string_view account_name) {
  if (issuer.find(':') != std::string_view::npos) {
    return fail(DomainError::internal("TOTP error: the issuer must not contain ':'"));
  }
  if (account_name.find(':') != std::string_view::npos) {
    return fail(DomainError::internal("TOTP error: the account name must not contain ':'"));
  }
  TRY(check_key(key));

  const std::string encoded_issuer = percent_encode(issuer);
  std::string uri = "otpauth://totp/";
  uri += encoded_issuer;
  uri += ':';
  uri += percent_encode(account_name);
  uri += "?secret=";
  uri += base32_encode(key);
  uri += "&issuer=";
  uri += encoded_issuer;
  return uri;
}

}  // namespace mendavor::totp
