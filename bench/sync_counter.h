// Counts the syncs SQLite asks of the disk: the default VFS, with xSync of every file it opens
// counted and timed. The file objects stay SQLite's own: only their method table is swapped for a
// copy whose xSync counts, forwards and adds up the time the sync took. For benchmarks only (header-only, one program
// each).
#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>

#include "storage/connection.h"

namespace {

std::atomic<long> g_syncs{0};
std::atomic<long long> g_sync_nanoseconds{0};  // the time spent in the syncs, all threads together
sqlite3_vfs* g_default_vfs = nullptr;
sqlite3_vfs g_counting_vfs;

struct PatchedMethods {
  const sqlite3_io_methods* original = nullptr;
  sqlite3_io_methods patched{};
};
std::array<PatchedMethods, 4> g_methods;  // SQLite's unix VFS uses one or two tables in practice

int counting_sync(sqlite3_file* file, int flags) {
  g_syncs.fetch_add(1, std::memory_order_relaxed);
  for (const auto& m : g_methods) {
    if (&m.patched == file->pMethods) {
      auto started = std::chrono::steady_clock::now();
      int rc = m.original->xSync(file, flags);
      g_sync_nanoseconds.fetch_add(std::chrono::nanoseconds(std::chrono::steady_clock::now() - started).count(),
                                   std::memory_order_relaxed);
      return rc;
    }
  }
  return SQLITE_IOERR_FSYNC;
}

const sqlite3_io_methods* patched_methods(const sqlite3_io_methods* original) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  for (auto& m : g_methods) {
    if (m.original == original) return &m.patched;
    if (m.original == nullptr) {
      m.original = original;
      m.patched = *original;
      m.patched.xSync = counting_sync;
      return &m.patched;
    }
  }
  return original;  // more tables than expected: that file's syncs go uncounted
}

int counting_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  int rc = g_default_vfs->xOpen(g_default_vfs, name, file, flags, out_flags);
  if (rc == SQLITE_OK && file->pMethods) file->pMethods = patched_methods(file->pMethods);
  return rc;
}

void install_sync_counter() {
  mendavor::storage::configure_sqlite();  // before the VFS lookup starts SQLite up
  g_default_vfs = sqlite3_vfs_find(nullptr);
  g_counting_vfs = *g_default_vfs;
  g_counting_vfs.zName = "counting";
  g_counting_vfs.xOpen = counting_open;
  sqlite3_vfs_register(&g_counting_vfs, 1);
}

}  // namespace
