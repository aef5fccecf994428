// AES-256-GCM on OpenSSL's EVP interface.
#include "crypto/aead.h"

#include <climits>
#include <memory>
#include <string>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace mendavor::crypto {
namespace {

// GCM's limit for one message under one nonce: 2^39 - 256 bits.
constexpr std::uint64_t kGcmMaxPlaintext = (std::uint64_t{1} << 36) - 32;
// EVP takes int lengths; long messages go through in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;

// Lets the unique_ptr free the context on every return path; EVP_CIPHER_CTX_free also clears the
// key material it holds.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

DomainError cipher_error(std::string_view what) {
  // This takes the oldest entry from the thread's OpenSSL error queue. The rest is cleared below,
  // so that a later failure does not report a leftover reason.
  unsigned long code = ERR_get_error();
  std::string reason = "no reason given";
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    reason = buffer;
  }
  ERR_clear_error();
  return DomainError::internal(std::string(what), {reason});
}

Result<CipherContext> start(bool encrypt, Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return fail(cipher_error("cannot allocate a cipher context"));
  auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  // The order matters: choose the cipher without a key, set the nonce length, then give key and
  // nonce. OpenSSL reads as many nonce bytes as the length in force at that moment.
  if (init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1 ||
      init(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) {
    return fail(cipher_error("cannot set up AES-256-GCM"));
  }
  auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  // A null output pointer marks the bytes as associated data, which GCM needs before any message
  // byte. Empty associated data skips the loop.
  for (std::size_t at = 0; at < aad.size(); at += kSlice) {
    int length = 0;
    int slice = static_cast<int>(std::min(kSlice, aad.size() - at));
    if (update(ctx.get(), nullptr, &length, aad.data() + at, slice) != 1) {
      return fail(cipher_error("cannot add the associated data"));
    }
  }
  return ctx;
}

// Runs the input through the cipher in slices; GCM is a stream mode, so output length equals input.
Result<void> run(bool encrypt, EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in, std::uint8_t* out) {
  auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  // A slice of 2^30 bytes fits in an int, whose maximum is 2^31 - 1. A message of 2.5 GiB takes
  // three passes of 1, 1 and 0.5 GiB; an empty one takes none. The context carries the cipher
  // state from slice to slice.
  for (std::size_t at = 0; at < in.size(); at += kSlice) {
    int length = 0;
    int slice = static_cast<int>(std::min(kSlice, in.size() - at));
    if (update(ctx, out + at, &length, in.data() + at, slice) != 1 || length != slice) {
      return fail(cipher_error(encrypt ? "encryption failed" : "decryption failed"));
    }
  }
  return {};
}

}  // namespace

Result<void> aes256gcm_seal(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                            std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  // Checked up front because run() writes through a bare pointer and the tag goes right behind the
  // ciphertext.
  if (out.size() != plaintext.size() + kGcmTagSize) {
    return fail(DomainError::internal("output buffer has the wrong size"));
  }
  if (plaintext.size() > kGcmMaxPlaintext) {
    return fail(DomainError::internal("message too long for AES-GCM (at most 68719476704 bytes)"));
  }
  auto ctx = TRY(start(true, key, nonce, aad));
  TRY(run(true, ctx.get(), plaintext, out.data()));
  // GCM's final step writes no bytes; a scratch buffer keeps the pointer valid for empty input.
  std::uint8_t scratch[kGcmTagSize];
  int length = 0;
  // The final step has to come before the tag is fetched, since the tag is complete only then.
  if (EVP_EncryptFinal_ex(ctx.get(), scratch, &length) != 1 || length != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                          out.data() + plaintext.size()) != 1) {
    return fail(cipher_error("cannot finish the encryption"));
  }
  return {};
}

Result<std::vector<std::uint8_t>> aes256gcm_seal(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                                                 std::span<const std::uint8_t> plaintext) {
  std::vector<std::uint8_t> out(plaintext.size() + kGcmTagSize);
  TRY(aes256gcm_seal(key, nonce, aad, plaintext, out));
  return out;
}

Result<void> aes256gcm_open(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                            std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) {
  // The length is compared with the tag size first, because the subtraction would wrap round for a
  // shorter input.
  if (sealed.size() < kGcmTagSize || out.size() != sealed.size() - kGcmTagSize) {
    return fail(DomainError::internal("input or output buffer has the wrong size"));
  }
  auto ciphertext = sealed.first(sealed.size() - kGcmTagSize);
  auto tag = sealed.last(kGcmTagSize);
  // A failure here needs no wipe, as nothing has been written to out yet.
  auto ctx = TRY(start(false, key, nonce, aad));
  // Plaintext reaches out before the tag has been verified, so every failure from here on must
  // wipe the whole buffer before returning.
  if (auto ran = run(false, ctx.get(), ciphertext, out.data()); !ran) {
    secure_wipe(out);
    return ran;
  }
  // OpenSSL wants a writable tag buffer.
  std::uint8_t expected[kGcmTagSize];
  std::copy(tag.begin(), tag.end(), expected);
  int length = 0;
  // The expected tag must be set before the final step, which compares it with the computed one.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), expected) != 1) {
    secure_wipe(out);
    return fail(cipher_error("cannot set the tag"));
  }
  std::uint8_t scratch[kGcmTagSize];
  if (EVP_DecryptFinal_ex(ctx.get(), scratch, &length) != 1 || length != 0) {
    // A mismatch is an expected outcome with its own error kind, so the OpenSSL queue is emptied
    // and not quoted. A wrong key and altered data give the same answer.
    ERR_clear_error();
    secure_wipe(out);
    return fail(DomainError::auth_failed("authentication failed"));
  }
  return {};
}

Result<std::vector<std::uint8_t>> aes256gcm_open(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                                                 std::span<const std::uint8_t> sealed) {
  // This must precede the allocation: for a 10-byte input the size below would wrap to an enormous
  // number. Exactly 16 bytes is valid and opens to an empty message.
  if (sealed.size() < kGcmTagSize) return fail(DomainError::internal("sealed message shorter than its tag"));
  std::vector<std::uint8_t> out(sealed.size() - kGcmTagSize);
  TRY(aes256gcm_open(key, nonce, aad, sealed, out));
  return out;
}

void secure_wipe(std::span<std::uint8_t> bytes) {
  // An empty span may hold a null pointer, so it is not passed on.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace mendavor::crypto
