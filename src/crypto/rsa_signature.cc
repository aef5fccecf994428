// RS256 verification on OpenSSL 3's EVP interface.
#include "crypto/rsa_signature.h"

#include <memory>

#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace mendavor::crypto {
namespace {

// Verifies an RS256 signature under a public key given as raw modulus and exponent bytes.
// verify_rs256 turns both into big numbers and checks their ranges before rsa_public_key builds an
// OpenSSL key from them; the signature's length is compared next, and the message is hashed last.
// The small deleter types let unique_ptr free each OpenSSL object on every return path. An
// unusable key is an error, whereas a signature that does not match is a plain false.
struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

using Bignum = std::unique_ptr<BIGNUM, BnFree>;

// The bytes are read as big-endian. The cast to int relies on the caller having bounded the size
// first.
Bignum to_bignum(std::span<const std::uint8_t> bytes) {
  return Bignum(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

Result<std::unique_ptr<EVP_PKEY, PkeyFree>> rsa_public_key(const BIGNUM* n, const BIGNUM* e) {
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> build(OSSL_PARAM_BLD_new());
  // The builder keeps only pointers to n and e, so both must stay alive until
  // OSSL_PARAM_BLD_to_param has copied their values.
  if (!build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e) != 1) {
    return fail(DomainError::internal("cannot build the RSA key parameters"));
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  // Starting from null makes EVP_PKEY_fromdata allocate the key; the unique_ptr returned at the
  // end takes ownership of it.
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return fail(DomainError::internal("cannot build the RSA key"));
  }
  return std::unique_ptr<EVP_PKEY, PkeyFree>(raw);
}

}  // namespace

Result<bool> verify_rs256(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent,
                          std::string_view message, std::span<const std::uint8_t> signature) {
  // BN_bin2bn takes an int length; a key this long is refused below anyway.
  if (modulus.size() > kMaxRsaModulusBits || exponent.size() > kMaxRsaModulusBits) {
    return fail(DomainError::validation("RSA key is too long"));
  }
  Bignum n = to_bignum(modulus);
  Bignum e = to_bignum(exponent);
  if (!n || !e) return fail(DomainError::internal("cannot read the RSA key"));
  // Counted from the highest set bit, so leading zero bytes add nothing: 257 bytes starting 0x00
  // 0x80 make a 2048-bit modulus.
  const auto bits = static_cast<std::size_t>(BN_num_bits(n.get()));
  if (bits < kMinRsaModulusBits || bits > kMaxRsaModulusBits) {
    return fail(DomainError::validation(
        fmt::format("RSA key of {} bits is outside {}..{}", bits, kMinRsaModulusBits, kMaxRsaModulusBits)));
  }
  // Zero is even, so the first test refuses it as well. The common exponent 65537 is odd and 17
  // bits long, and passes.
  if (!BN_is_odd(e.get()) || BN_is_one(e.get()) || BN_num_bits(e.get()) > 64) {
    return fail(DomainError::validation("RSA exponent is not usable"));
  }
  auto key = TRY(rsa_public_key(n.get(), e.get()));
  // PKCS#1 v1.5 signatures are exactly as long as the modulus.
  if (signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(key.get()))) return false;

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;  // owned by `md`
  // The init call sets pctx, so the padding can be chosen only after it, and must be chosen before
  // the verification runs.
  if (!md || EVP_DigestVerifyInit(md.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0) {
    return fail(DomainError::internal("cannot start the RSA verification"));
  }
  const int verdict = EVP_DigestVerify(md.get(), signature.data(), signature.size(),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // Compared with 1 because OpenSSL may also return a negative value, which would turn into true
  // if converted straight to bool.
  return verdict == 1;
}

}  // namespace mendavor::crypto
