// Hand-made HTTP/2 frames for the transport tests: enough to open a connection, send a request
// with literal (unindexed, not Huffman-coded) header fields, send broken or flooding frames, and
// read back the frame types a server sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mendavor::testing::h2 {

inline constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

enum Type : std::uint8_t {
  kData = 0,
  kHeaders = 1,
  kRstStream = 3,
  kSettings = 4,
  kPing = 6,
  kGoaway = 7,
  kWindowUpdate = 8,
  kContinuation = 9
};
enum Flag : std::uint8_t { kEndStream = 0x1, kAck = 0x1, kEndHeaders = 0x4 };

inline std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream, std::string_view payload) {
  std::string out;
  out += static_cast<char>((payload.size() >> 16) & 0xff);
  out += static_cast<char>((payload.size() >> 8) & 0xff);
  out += static_cast<char>(payload.size() & 0xff);
  out += static_cast<char>(type);
  out += static_cast<char>(flags);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((stream >> shift) & 0xff);
  out += payload;
  return out;
}

// The preface and an empty SETTINGS frame: what a client sends first.
inline std::string opening() {
  return std::string(kPreface) + frame(kSettings, 0, 0, "");
}

// HPACK "literal header field without indexing, new name"; names and values under 127 bytes.
inline std::string literal(std::string_view name, std::string_view value) {
  std::string out(1, '\0');
  out += static_cast<char>(name.size());
  out += name;
  out += static_cast<char>(value.size());
  out += value;
  return out;
}

// The header block of a request, with any further fields.
inline std::string request_block(std::string_view method, std::string_view path,
                                 const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  std::string block = literal(":method", method) + literal(":scheme", "http") + literal(":path", path) +
                      literal(":authority", "localhost");
  for (const auto& [name, value] : fields) block += literal(name, value);
  return block;
}

struct Frame {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint32_t stream = 0;
  std::string payload;
};

// The whole frames in `bytes`; a cut-off last frame is left out.
inline std::vector<Frame> parse_frames(std::string_view bytes) {
  std::vector<Frame> frames;
  while (bytes.size() >= 9) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    std::size_t length = (byte(0) << 16) | (byte(1) << 8) | byte(2);
    if (bytes.size() < 9 + length) break;
    Frame f;
    f.type = static_cast<std::uint8_t>(byte(3));
    f.flags = static_cast<std::uint8_t>(byte(4));
    f.stream = ((byte(5) & 0x7f) << 24) | (byte(6) << 16) | (byte(7) << 8) | byte(8);
    f.payload = std::string(bytes.substr(9, length));
    frames.push_back(std::move(f));
    bytes.remove_prefix(9 + length);
  }
  return frames;
}

inline bool has_frame(const std::vector<Frame>& frames, std::uint8_t type, std::uint32_t stream = 0) {
  for (const Frame& f : frames) {
    if (f.type == type && f.stream == stream) return true;
  }
  return false;
}

// The error code of the first GOAWAY, or -1 when there is none.
inline long goaway_error(const std::vector<Frame>& frames) {
  for (const Frame& f : frames) {
    if (f.type != kGoaway || f.payload.size() < 8) continue;
    auto byte = [&](std::size_t i) { return static_cast<long>(static_cast<unsigned char>(f.payload[i])); };
    return (byte(4) << 24) | (byte(5) << 16) | (byte(6) << 8) | byte(7);
  }
  return -1;
}

}  // namespace mendavor::testing::h2
