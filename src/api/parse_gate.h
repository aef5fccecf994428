// ParseGate: the costly upload parses (audit files, bank statements, invoices, spreadsheets, PDF
// text) and the waits on outside services (the OCR service, the mail server, the rate service,
// the company register, an identity provider, an integration's provider) share a few slots, so
// that however many arrive at once they never hold all the handler threads and ordinary requests
// keep being answered.
//
// Two bounds hold: the process's slots (half its handler threads), and each caller's, which are
// fewer than the handler threads one caller's requests may run on at once (its lane, see
// http/server.h): a caller whose slots all wait on a hung service still has a thread for its
// other requests.
//
// A request that finds its slots taken is refused at once rather than queued: a queued request
// would hold its handler thread all the same. The refusal is RateLimited "error.upload.busy"
// (429, with Retry-After); the client tries again shortly.
//
// One gate serves the whole process (upload_parse_gate): the handler pool it protects is one per
// process too. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.h"

namespace mendavor::api {

// The refusal of a request that finds its slots taken.
inline constexpr std::string_view kUploadBusy = "error.upload.busy";

// A caller's slots until the start-up sets them from its lanes: a lane of four threads less one.
inline constexpr std::size_t kDefaultSlotsPerCaller = 3;

class ParseGate {
 public:
  // Held while one parse or wait runs; gives its slot (and its caller's) back when it goes.
  class Slot {
   public:
    Slot(ParseGate& gate, std::string caller) : gate_(&gate), caller_(std::move(caller)) {}
    Slot(Slot&& other) noexcept : gate_(other.gate_), caller_(std::move(other.caller_)) { other.gate_ = nullptr; }
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot() {
      if (gate_ != nullptr) gate_->leave(caller_);
    }

   private:
    ParseGate* gate_;
    std::string caller_;  // empty: counted in the process's slots only
  };

  explicit ParseGate(std::size_t slots, std::size_t slots_per_caller = kDefaultSlotsPerCaller)
      : slots_(slots), slots_per_caller_(slots_per_caller) {}
  ParseGate(const ParseGate&) = delete;
  ParseGate& operator=(const ParseGate&) = delete;

  // A slot of the process's, or RateLimited "error.upload.busy" when all are taken.
  Result<Slot> enter();
  // A slot of the process's that is also one of `caller`'s (at most slots_per_caller() at once),
  // or RateLimited "error.upload.busy" when either bound is reached.
  Result<Slot> enter(std::string_view caller);

  // Set once at start, before requests are served; at least 1.
  void set_slots_per_caller(std::size_t slots);

  std::size_t in_use() const { return in_use_.load(); }
  std::size_t slots() const { return slots_; }
  std::size_t slots_per_caller() const { return slots_per_caller_.load(); }
  // The slots `caller` holds now (tests and monitoring).
  std::size_t held_by(std::string_view caller) const;

 private:
  bool take_process_slot();
  void leave(const std::string& caller);

  const std::size_t slots_;
  std::atomic<std::size_t> slots_per_caller_;
  std::atomic<std::size_t> in_use_{0};
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> held_;  // guarded by mutex_; only callers holding slots
};

// The process's gate: half as many slots as the handler pool has threads by default (one per
// hardware thread, at least four), so at least half of them stay free for everyone else.
ParseGate& upload_parse_gate();

// A slot of upload_parse_gate() for the handler's parse, held until the slot goes.
inline Result<ParseGate::Slot> enter_upload_parse() {
  return upload_parse_gate().enter();
}

}  // namespace mendavor::api
