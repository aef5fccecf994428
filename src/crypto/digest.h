// Message digests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace mendavor::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view data);

// The SHA-256 digest of `data` as 64 lower-case hexadecimal characters. Used to store bearer
// tokens (session ids, invitation and reset tokens) as digests only.
std::string sha256_hex(std::string_view data);

// SHA-256 of data handed over piece by piece, as it passes (an upload read part by part), so that
// the digest needs no copy of the whole. Not copyable; one owner.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(Sha256Stream&&) noexcept;
  Sha256Stream& operator=(Sha256Stream&&) noexcept;

  void add(std::string_view data);
  // The digest of everything added, as sha256_hex gives it. The stream starts over afterwards.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mendavor::crypto
