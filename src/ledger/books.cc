// Opening the books on a database URL.
#include "ledger/books.h"

#include "storage/database_url.h"
#include "storage/pool.h"

namespace mendavor::ledger {

Result<Books> open_books(std::string_view url) {
  storage::ConnectionOptions options = TRY(storage::parse_database_url(url));
  return Books(TRY(storage::Pool::open(std::move(options))));
}

}  // namespace mendavor::ledger
