/*
 * Turns jobs and answers into byte strings and moves them over a socket as frames: an eight-byte
 * length, then that many bytes. A sender gives the result of encode_job or encode_answer to
 * write_frame; the receiver gives what read_frame returns to decode_job or decode_answer. The
 * encoded bytes carry no field names or type tags, so both sides must name the same fields in the
 * same order and widths. Socket failures surface as false or a FrameError, while bytes that do not
 * fit the layout give nullopt.
 */
#include "worker_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pirvo {
namespace {

using Clock = std::chrono::steady_clock;

// An upload is bounded by the service's body limit; a frame claiming more is a broken stream.
constexpr uint64_t kMaxFrameBytes = 1ull << 32;

// Loops because send may take only part of the bytes. After a false, part of the data may already
// be sent, so the stream no longer stands at a frame boundary.
bool write_all(int socket, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL: a worker that died must not take the service down with SIGPIPE.
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Without a deadline -1 makes poll wait indefinitely. Rounding up turns 0.4 ms left into 1, not 0,
// which would make the caller spin; a passed deadline gives 0. The cap keeps the value within int,
// so 90 s left is waited in two rounds.
int poll_timeout_ms(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 60'000));
}

// One deadline covers all `size` bytes, however many pieces they arrive in. A size of 0 succeeds
// without touching the socket, which is how an empty payload is read.
std::expected<void, FrameError> read_all(int socket, char* data, size_t size,
                                         std::optional<Clock::time_point> deadline) {
  while (size > 0) {
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, poll_timeout_ms(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return std::unexpected(FrameError::broken);
    // Poll also returns 0 when only the 60 s cap ran out, so the clock decides whether this is a
    // time-out.
    if (polled == 0) {
      if (deadline && Clock::now() >= *deadline) return std::unexpected(FrameError::timed_out);
      continue;
    }
    const ssize_t got = ::recv(socket, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    // A worker that died with bytes unread leaves a reset behind instead of an end of stream.
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return std::unexpected(FrameError::closed);
    if (got < 0) return std::unexpected(FrameError::broken);
    data += got;
    size -= static_cast<size_t>(got);
  }
  return {};
}

class Encoder {
 public:
  template <typename T>
  Encoder& number(T value) {
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Encoder& text(std::string_view value) {
    number<uint64_t>(value.size());
    out_.append(value);
    return *this;
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads from the front of a view it does not own: the frame must outlive the decoder. After a
// false, earlier fields may already be consumed, so the whole frame is given up.
class Decoder {
 public:
  explicit Decoder(std::string_view in) : in_(in) {}
  template <typename T>
  bool number(T& value) {
    if (in_.size() < sizeof value) return false;
    std::memcpy(&value, in_.data(), sizeof value);
    in_.remove_prefix(sizeof value);
    return true;
  }
  bool text(std::string& value) {
    uint64_t size = 0;
    // The length is compared with the bytes left before anything is copied, so a false length
    // cannot cause a large allocation.
    if (!number(size) || in_.size() < size) return false;
    value.assign(in_.substr(0, size));
    in_.remove_prefix(size);
    return true;
  }
  bool done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

// One bit per step: crop and deskew alone give 1 | 8 = 9, which steps_of turns back into the same
// two flags.
uint8_t step_bits(const StepOptions& steps) {
  return static_cast<uint8_t>(steps.crop_to_roi | steps.contrast << 1 | steps.denoise << 2 | steps.deskew << 3 |
                              steps.postprocess << 4);
}

StepOptions steps_of(uint8_t bits) {
  return StepOptions{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0};
}

void encode_output(Encoder& out, const OcrOutput& output) {
  out.text(output.text).number<uint64_t>(output.lines.size());
  for (const RecognisedLine& line : output.lines) {
    out.text(line.text).number(line.bbox.x).number(line.bbox.y).number(line.bbox.width).number(line.bbox.height);
  }
  out.number<uint64_t>(output.applied_steps.size());
  for (const std::string& step : output.applied_steps) out.text(step);
}

bool decode_output(Decoder& in, OcrOutput& output) {
  uint64_t count = 0;
  if (!in.text(output.text) || !in.number(count)) return false;
  // The count is not used to reserve memory: one that is too high simply ends at the first read
  // past the frame.
  for (uint64_t i = 0; i < count; ++i) {
    RecognisedLine line;
    if (!in.text(line.text) || !in.number(line.bbox.x) || !in.number(line.bbox.y) || !in.number(line.bbox.width) ||
        !in.number(line.bbox.height))
      return false;
    output.lines.push_back(std::move(line));
  }
  if (!in.number(count)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    if (!in.text(output.applied_steps.emplace_back())) return false;
  }
  return true;
}

}  // namespace

bool write_frame(int socket, std::string_view payload) {
  const uint64_t size = payload.size();
  return write_all(socket, reinterpret_cast<const char*>(&size), sizeof size) &&
         write_all(socket, payload.data(), payload.size());
}

std::expected<std::string, FrameError> read_frame(int socket, std::optional<Clock::time_point> deadline) {
  uint64_t size = 0;
  if (auto head = read_all(socket, reinterpret_cast<char*>(&size), sizeof size, deadline); !head)
    return std::unexpected(head.error());
  // Must come before the string is built, since `size` is still just what the other end claimed.
  if (size > kMaxFrameBytes) return std::unexpected(FrameError::broken);
  std::string payload(size, '\0');
  if (auto body = read_all(socket, payload.data(), payload.size(), deadline); !body)
    return std::unexpected(body.error());
  return payload;
}

std::string encode_job(const StepOptions& steps, std::string_view image) {
  return Encoder().number(step_bits(steps)).text(image).take();
}

std::optional<WorkerJob> decode_job(std::string_view frame) {
  Decoder in(frame);
  uint8_t bits = 0;
  WorkerJob job;
  if (!in.number(bits) || !in.text(job.image) || !in.done()) return std::nullopt;
  job.steps = steps_of(bits);
  return job;
}

std::string encode_answer(const WorkerAnswer& answer) {
  Encoder out;
  out.number<uint8_t>(answer ? 0 : 1);
  if (answer)
    encode_output(out, *answer);
  else
    out.number(static_cast<uint8_t>(answer.error().kind)).text(answer.error().message);
  return out.take();
}

std::optional<WorkerAnswer> decode_answer(std::string_view frame) {
  Decoder in(frame);
  uint8_t failed = 0;
  if (!in.number(failed)) return std::nullopt;
  if (failed == 0) {
    OcrOutput output;
    if (!decode_output(in, output) || !in.done()) return std::nullopt;
    return output;
  }
  uint8_t kind = 0;
  OcrCoreError error{};
  // The kind is range-checked before the cast; a kind declared after invalid_input would be
  // refused here until this bound is moved.
  if (!in.number(kind) || kind > static_cast<uint8_t>(OcrErrorKind::invalid_input) || !in.text(error.message) ||
      !in.done())
    return std::nullopt;
  error.kind = static_cast<OcrErrorKind>(kind);
  return std::unexpected(std::move(error));
}

}  // namespace pirvo
