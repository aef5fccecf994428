/*
 * Tests the random source, UUIDs, SHA-256 and password hashing. Random results cannot be compared
 * with fixed answers, so those tests check length, form and that repeated calls differ. The
 * digests are checked against known values, and the stream against the one-shot function. For
 * passwords a hash is made first and then verified, both unchanged and with the password or the
 * hash text altered.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"

namespace mendavor::crypto {
namespace {

TEST(RandomBytes, FillsTheRequestedLengthWithFreshBytes) {
  auto a = random_bytes(32);
  auto b = random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  // A request for nothing succeeds with an empty result; it is not an error.
  auto none = random_bytes(0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(Uuid, VersionFourInBothTextForms) {
  const std::regex hyphenated("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // Without hyphens the version digit follows 12 digits and the variant digit comes three later,
  // 32 in all.
  const std::regex simple("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = new_uuid_v4();
    ASSERT_TRUE(id);
    ASSERT_EQ(id->size(), 36u);
    EXPECT_TRUE(std::regex_match(*id, hyphenated)) << *id;
    // Two groups of 8 and 4 digits and two hyphens come first, so index 14 holds the version.
    EXPECT_EQ((*id)[14], '4');
    seen.insert(*id);

    auto plain = new_uuid_v4_simple();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(std::regex_match(*plain, simple)) << *plain;
    seen.insert(*plain);
  }
  // 200 rounds add two texts each. A single repeat would leave the set smaller.
  EXPECT_EQ(seen.size(), 400u);
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    std::string_view hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},  // NUL counts
  };
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.input), c.hex);
}

// An upload is digested part by part as it is joined: the pieces give the digest of the whole,
// and the stream starts over after each digest.
TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
  // Reading the digest of a stream that was given nothing must work and leave it ready for the
  // pieces that follow.
  Sha256Stream stream;
  EXPECT_EQ(stream.hex(), sha256_hex(""));
  for (std::string_view piece : {"a", "", "bc"}) stream.add(piece);
  EXPECT_EQ(stream.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string big(100000, 'x');
  // 999 is no multiple of the 64-byte block, so pieces keep straddling blocks. The last one is cut
  // to the 100 bytes that remain.
  for (std::size_t at = 0; at < big.size(); at += 999) stream.add(std::string_view(big).substr(at, 999));
  EXPECT_EQ(stream.hex(), sha256_hex(big));
}

TEST(Password, HashesInThePhcFormWithTheFixedParameters) {
  auto hash = hash_password("correct horse");
  ASSERT_TRUE(hash) << hash.error().message();
  EXPECT_TRUE(hash->starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << *hash;
  EXPECT_TRUE(hash->starts_with(kPasswordHashPrefix));
  // 16-byte salt and 32-byte hash in unpadded standard Base64: 22 and 43 characters.
  const std::regex phc(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
  EXPECT_TRUE(std::regex_match(*hash, phc)) << *hash;

  auto again = hash_password("correct horse");
  ASSERT_TRUE(again);
  EXPECT_NE(*hash, *again);  // a fresh salt each time
}

TEST(Password, VerifiesOnlyTheRightPassword) {
  auto hash = hash_password("s3cret wachtwoord é");
  ASSERT_TRUE(hash);
  EXPECT_TRUE(verify_password("s3cret wachtwoord é", *hash));
  // One accent, one trailing space or one capital is enough to fail: nothing is trimmed, folded or
  // normalised before hashing.
  for (std::string_view wrong : {"", "s3cret wachtwoord e", "s3cret wachtwoord é ", "S3cret wachtwoord é"}) {
    EXPECT_FALSE(verify_password(wrong, *hash)) << wrong;
  }

  // An empty password is hashed like any other here; refusing it is left to the caller.
  auto empty = hash_password("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(verify_password("", *empty));
  EXPECT_FALSE(verify_password(" ", *empty));
}

TEST(Password, MalformedOrForeignHashesNeverMatch) {
  auto hash = hash_password("pw");
  ASSERT_TRUE(hash);
  std::string truncated = hash->substr(0, hash->size() - 5);
  std::string other_type = "$argon2i$" + hash->substr(std::string_view("$argon2id$").size());
  // A NUL and an "x" after a complete hash. Code that reads the hash as a C string would stop at
  // the NUL and accept it.
  std::string with_nul = *hash + std::string("\0x", 2);
  for (const std::string& phc : {std::string(), std::string("pw"), std::string("$2b$12$abcdefghijklmnopqrstuv"),
                                 truncated, other_type, with_nul, std::string("$argon2id$v=19$m=19456")}) {
    EXPECT_FALSE(verify_password("pw", phc)) << phc;
  }
}

}  // namespace
}  // namespace mendavor::crypto
