// ZipWriter: a ZIP archive written one entry after another, then finished into its bytes or
// handed on in pieces. Every entry is deflated at the default level and dated 1980-01-01 00:00:00 (so the same
// content gives the same archive at any time of day), without encryption; ZIP64 records appear
// only where the format leaves no other choice (more than 65535 entries or 4 GiB).
//
// libzip compresses at finish(): the bytes of an entry given to add() stay in memory until then;
// an entry handed over as an open file (add_file) or copied into the writer's spool
// (add_spooled) is read from its file at finish(). The archive itself is written into an
// unnamed temporary file, so finish_into() hands on an archive larger than memory.
//
// Failures are plain texts (libzip's messages) so that each caller can put its own prefix on
// them. One writer belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mendavor::zip {

// Why an entry was not added: opening it (a name already in the archive, a name libzip refuses)
// or handing over its bytes.
struct EntryFailure {
  enum class Stage { Open, Write };
  Stage stage = Stage::Open;
  std::string message;
};

class ZipWriter {
 public:
  // An empty archive. Failure: libzip's message (out of memory).
  static std::expected<ZipWriter, std::string> create();

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // Adds the entry `name` with `bytes` (taken over). A name already in the archive is refused at
  // Open with libzip's "File already exists"; the archive is unchanged after any failure.
  std::expected<void, EntryFailure> add(std::string_view name, std::string bytes);

  // Adds the entry `name` with the whole content of `file` (taken over and closed by the writer,
  // also on failure), read from its first byte at finish(): an entry too large to hold. As add()
  // for names and failures.
  std::expected<void, EntryFailure> add_file(std::string_view name, std::FILE* file);

  // Adds the entry `name` with a copy of `bytes`, kept in the writer's temporary file (one for
  // all such entries) until finish(): many entries, each small enough to hold once, that
  // together are not. Failure at Write when the copy cannot be written (a full disk).
  std::expected<void, EntryFailure> add_spooled(std::string_view name, std::string_view bytes);

  // Compresses every entry and writes the central directory; the archive's bytes. The writer is
  // spent afterwards (a second call fails). Failure: libzip's message; nothing is returned.
  std::expected<std::string, std::string> finish();

  // As finish(), but the archive's bytes go to `sink` in pieces of at most 256 KiB, in order; a
  // sink that answers false stops it (failure "the archive's reader stopped").
  using Sink = std::function<bool(std::string_view)>;
  std::expected<void, std::string> finish_into(const Sink& sink);

 private:
  struct Handles;
  explicit ZipWriter(std::unique_ptr<Handles> handles);
  // Adds `source` under `name`; `on_failure` runs before the failure is returned.
  template <class OnFailure>
  std::expected<void, EntryFailure> add_source(std::string_view name, void* source, OnFailure on_failure);

  // Writes the archive out; its size. The writer is spent afterwards.
  std::expected<std::uint64_t, std::string> close_archive();

  std::unique_ptr<Handles> handles_;
  std::deque<std::string> contents_;  // the entries' bytes, read by libzip at finish()
};

}  // namespace mendavor::zip
