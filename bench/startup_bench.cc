// Start-up time of the real binary: from process start to the first answered request, on a fresh
// database and on one holding 100,000 bookings of three lines.
//
//   build/bench/startup_bench [bookings=100000]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "e2e/server_process.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/temp_dir.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

// Whatever the server writes under `folder` stays there after the stop, so a second call with the
// same folder times a start on the existing database.
double start_to_first_answer_ms(const std::filesystem::path& folder) {
  std::uint16_t port = testing::free_port();
  // The port is picked before the clock starts, while launching the process counts towards the
  // result.
  auto started = Clock::now();
  testing::ServerProcess server(folder,
                                {{"PORT", std::to_string(port)}, {"STATIC_DIR", MENDAVOR_SOURCE_DIR "/static"}});
  // Each pass opens a new connection, since attempts fail until the server listens. There is no
  // pause between passes, which would add its own length to the measured time.
  for (;;) {
    testing::RawClient client(port, std::chrono::milliseconds(500));
    if (client.connected() && client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n")) {
      auto answer = client.read_response();
      if (answer && answer->status == 200) break;
    }
  }
  // Read before the stop, so that shutting down is not part of the start-up time.
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  server.stop();
  return ms;
}

void add_bookings(const std::filesystem::path& db, int count) {
  auto storage = ledger::open_books("sqlite:" + db.string());
  auto& pool = storage->pool();
  (void)pool.execute(
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEM', 'M', "
      "'Memorial')");
  // One transaction holds all the rows, so the load pays for one commit instead of one per insert;
  // 100,000 bookings make 400,000 inserts.
  auto tx = pool.begin();
  for (int id = 1; id <= count; ++id) {
    (void)tx->execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES ('default', ?1, 'MEM', 'Booking', 3, 2024, '2024-03-05')",
        {id});
    for (int line = 1; line <= 3; ++line) {
      (void)tx->execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit) VALUES ('default', ?1, ?2, ?3, '2024-03-05', 'line', '10.00', ?4)",
          {id, line, line == 1 ? "1000" : "8000", line == 1 ? "Debit" : "Credit"});
    }
  }
  (void)tx->commit();
}

}  // namespace

int main(int argc, char** argv) {
  int bookings = argc > 1 ? std::atoi(argv[1]) : 100000;
  testing::TempDir fresh;
  double fresh_ms = start_to_first_answer_ms(fresh.path());

  testing::TempDir loaded;
  start_to_first_answer_ms(loaded.path());  // creates and seeds the database
  // This must be the file the server created under its folder in the start above, or the timed
  // starts would not see the bookings.
  add_bookings(loaded / "data" / "mendavor.db", bookings);
  double first_loaded = start_to_first_answer_ms(loaded.path());
  double best_loaded = first_loaded;
  // The first start counts as one of the three: 250 ms first, then 210 and 230, prints 250 first
  // and 210 best.
  for (int run = 0; run < 2; ++run) best_loaded = std::min(best_loaded, start_to_first_answer_ms(loaded.path()));

  std::printf("start to first answer, fresh database      : %7.1f ms (target < 300 ms)\n", fresh_ms);
  std::printf("start to first answer, %6d bookings      : %7.1f ms first, %7.1f ms best of 3 (target < 300 ms)\n",
              bookings, first_loaded, best_loaded);
  return 0;
}
