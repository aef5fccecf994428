// Known answers for the primitives under the encrypted backups and sealed secrets: files written by
// other implementations of the formats must open here, so self-consistency is not enough.
#include <gtest/gtest.h>

#include "crypto/aead.h"
#include "crypto/base64.h"
#include "crypto/kdf.h"
#include "crypto/random.h"

namespace mendavor::crypto {
namespace {

// Reads two digits at a time, so "cafe" gives 0xCA and 0xFE. An odd last digit would be dropped
// silently, and a pair that does not start with a hex digit makes stoi throw.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// A view, not a copy: the text must outlive the span. The string literals passed here do.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Aes256Gcm, MatchesTheGcmSpecificationTestCase16) {
  const auto key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const auto nonce = hex("cafebabefacedbaddecaf888");
  const auto plaintext =
      hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5"
          "aa0de657ba637b39");
  const auto aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  // The expected output is the ciphertext, as long as the plaintext, followed directly by the
  // 16-byte tag. The nonce is not part of it.
  const auto expected =
      hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e63"
          "93ba7a0abcc9f662"
          "76fc6ece0f4e1768cddf8853bb2d551b");
  // The key and nonce types are built from a pointer and a length, so the vectors above must stay
  // alive while these are in use.
  Aes256Key k(key.data(), 32);
  GcmNonce n(nonce.data(), 12);

  auto sealed = aes256gcm_seal(k, n, aad, plaintext);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(*sealed, expected);
  // Opens the published bytes rather than the sealed result, so a fault that sealing and opening
  // share could not hide.
  auto opened = aes256gcm_open(k, n, aad, expected);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, plaintext);

  // One flipped bit in the additional data, with key, nonce and ciphertext unchanged, must fail
  // authentication and yield no plaintext.
  auto other_aad = aad;
  other_aad[0] ^= 1;
  auto refused = aes256gcm_open(k, n, other_aad, expected);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::AuthFailed));
}

// The parameters are memory, passes and lanes. Memory must be at least 8 per lane, so 15 is too
// small for two lanes. Where several are wrong, memory is reported first, then passes, then lanes:
// {4, 0, 0} names memory, {64, 0, 0} the time cost.
TEST(Argon2id, MatchesTheReferenceVectorAndChecksParametersInOrder) {
  std::array<std::uint8_t, 32> out{};
  ASSERT_TRUE(argon2id_derive(bytes("password"), bytes("somesalt"), {65536, 2, 1}, out));
  EXPECT_EQ(to_hex(out), "09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7");

  struct Case {
    Argon2Params params;
    const char* text;
  } cases[] = {
      {{7, 1, 1}, "memory cost is too small"}, {{15, 1, 2}, "memory cost is too small"},
      {{4, 0, 0}, "memory cost is too small"}, {{64, 0, 0}, "time cost is too small"},
      {{64, 1, 0}, "not enough threads"},      {{0xFFFFFFFF, 1, 1u << 24}, "too many threads"},
  };
  for (const auto& c : cases) {
    auto derived = argon2id_derive(bytes("pw"), bytes("somesalt"), c.params, out);
    ASSERT_FALSE(derived) << c.text;
    EXPECT_EQ(derived.error().text(), c.text);
  }
}

// Texts clients send get the reason of the first fault a streaming decoder meets.
TEST(Base64, ClientTextsAreRefusedWithTheReasonOfTheirFirstFault) {
  struct Case {
    const char* text;
    const char* outcome;  // the decoded bytes, or the reason
  } cases[] = {
      {"", ""},
      {"QUJDREU=", "ABCDE"},
      {"QQ==", "A"},
      {"Zm9vYmFy", "foobar"},
      {"QUJDREU", "Invalid padding"},  // seven symbols, the closing "=" left off
      {"QQ=", "Invalid padding"},
      {"QQ===", "Invalid symbol 61, offset 2."},  // "QQ==" is then no last quad
      {"QUJD*EU=", "Invalid symbol 42, offset 4."},
      {"QU JD", "Invalid symbol 32, offset 2."},
      {"QUJDREU=\n", "Invalid symbol 10, offset 8."},
      {"QU*D\n", "Invalid symbol 10, offset 4."},  // a stray last byte is found first
      {"=QUJ", "Invalid symbol 61, offset 0."},
      {"QQ==QQ==", "Invalid symbol 61, offset 2."},
      {"QU=D", "Invalid symbol 61, offset 2."},  // a symbol after padding names the padding
      {"QUJDR", "Invalid input length: 5"},
      {"Q", "Invalid input length: 1"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUI=", "AB"},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
  };
  // Success and failure share one text column, so a wrongly accepted text shows its decoded bytes
  // in the failure message. For "QR==" the reason names R, value 17 or binary 010001: its low four
  // bits belong to no byte and must be zero.
  for (const Case& c : cases) {
    auto decoded = base64_decode_with_reason(c.text);
    std::string outcome = decoded ? std::string(decoded->begin(), decoded->end()) : decoded.error();
    EXPECT_EQ(outcome, c.outcome) << c.text;
  }
}

TEST(Base64, EncodesTheRfcVectorsAndDecodesOnlyTheCanonicalForm) {
  struct Case {
    const char* plain;
    const char* encoded;
  } vectors[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(base64_encode(std::string_view(v.plain)), v.encoded);
    auto decoded = base64_decode(v.encoded);
    ASSERT_TRUE(decoded) << v.encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), v.plain);
  }
  // 257 bytes leave two over after 85 groups of three, so this round trip of arbitrary bytes also
  // ends in padding.
  auto binary = random_bytes(257);
  ASSERT_TRUE(binary);
  EXPECT_EQ(*base64_decode(base64_encode(*binary)), *binary);

  struct Refusal {
    const char* text;
    const char* why;
  } refusals[] = {
      {"Zm9", "invalid length 3"},
      {"Zg", "invalid length 2"},
      {"Zh==", "invalid padding"},  // non-zero bits after the last byte
      {"Zm9=", "invalid padding"},  // "fo" is Zm8=
      {"Z===", "invalid padding"},
      {"====", "invalid padding"},
      {"Zg==Zg==", "invalid padding"},
      {"Zm9v Zg==", "invalid length 9"},
      {"Zm.v", "invalid byte 0x2e at offset 2"},
      {"Zm9v\nZg=", "invalid byte 0x0a at offset 4"},
  };
  // The length is checked before the bytes: "Zm9v Zg==" has nine characters and is refused for
  // that, not for its space. "Zm9v\nZg=" has eight, so its newline is found and reported in hex.
  for (const auto& r : refusals) {
    auto decoded = base64_decode(r.text);
    ASSERT_FALSE(decoded) << r.text;
    EXPECT_EQ(decoded.error().text(), r.why) << r.text;
  }
}

}  // namespace
}  // namespace mendavor::crypto
