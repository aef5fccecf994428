// ParseGate: the costly upload parses (audit files, bank statements, invoices, spreadsheets, PDF
// text) share a few slots, so that however many arrive at once they never hold all the handler
// threads and ordinary requests keep being answered.
//
// A request that finds every slot taken is refused at once rather than queued: a queued request
// would hold its handler thread all the same. The refusal is RateLimited "error.upload.busy"
// (429); the client tries again shortly.
//
// One gate serves the whole process (upload_parse_gate): the handler pool it protects is one per
// process too. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/result.h"

namespace mendavor::api {

class ParseGate {
 public:
  // Held while one parse runs; gives its slot back when it goes.
  class Slot {
   public:
    explicit Slot(ParseGate& gate) : gate_(&gate) {}
    Slot(Slot&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot() {
      if (gate_ != nullptr) gate_->in_use_.fetch_sub(1);
    }

   private:
    ParseGate* gate_;
  };

  explicit ParseGate(std::size_t slots) : slots_(slots) {}
  ParseGate(const ParseGate&) = delete;
  ParseGate& operator=(const ParseGate&) = delete;

  // A slot, or RateLimited "error.upload.busy" when all are taken.
  Result<Slot> enter();

  std::size_t in_use() const { return in_use_.load(); }
  std::size_t slots() const { return slots_; }

 private:
  const std::size_t slots_;
  std::atomic<std::size_t> in_use_{0};
};

// The process's gate of upload parses: half as many slots as the handler pool has threads by default
// (one per hardware thread, at least four), so at least half of them stay free for everyone else.
ParseGate& upload_parse_gate();

// A slot of upload_parse_gate() for the handler's parse, held until the slot goes.
inline Result<ParseGate::Slot> enter_upload_parse() {
  return upload_parse_gate().enter();
}

}  // namespace mendavor::api
