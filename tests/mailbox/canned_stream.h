// A ByteStream that plays a server's canned bytes (in pieces of at most `chunk` bytes, so replies
// are split across reads) and records what the client writes.
#pragma once

#include <string>

#include "mailbox/imap_wire.h"

namespace mendavor::mailbox::testing {

class CannedStream final : public ByteStream {
 public:
  CannedStream(std::string server, std::size_t chunk = 7) : server_(std::move(server)), chunk_(chunk) {}

  std::expected<std::size_t, std::string> read_some(char* data, std::size_t size, Deadline) override {
    if (position_ >= server_.size()) {
      if (fail_at_end_) return std::unexpected(std::string("timed out"));
      return 0;
    }
    std::size_t n = std::min({size, chunk_, server_.size() - position_});
    if (by_line_) n = std::min(n, server_.find('\n', position_) - position_ + 1);  // npos wraps to "all"
    server_.copy(data, n, position_);
    position_ += n;
    return n;
  }
  std::expected<void, std::string> write_all(std::string_view data, Deadline) override {
    written_->append(data);
    return {};
  }

  // What the client wrote, shared so that a test can read it after the stream was handed over.
  std::shared_ptr<std::string> written_ = std::make_shared<std::string>();
  bool fail_at_end_ = false;  // a stalled server instead of a closed one
  bool by_line_ = false;      // each read ends at a line end, as whole TLS records often do

 private:
  std::string server_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

}  // namespace mendavor::mailbox::testing
