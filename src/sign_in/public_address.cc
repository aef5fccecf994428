// The public address of this server.
#include "sign_in/public_address.h"

#include <algorithm>
#include <cctype>

#include "storage/settings.h"

namespace mendavor::sign_in {

std::string public_base_url(storage::Pool& pool) {
  std::string base = storage::get_setting(pool, "default", "public_base_url", "");
  while (base.ends_with('/')) base.pop_back();
  return base;
}

bool public_address_is_https(storage::Pool& pool) {
  const std::string base = public_base_url(pool);
  return base.size() >= 8 && std::equal(base.begin(), base.begin() + 8, "https://", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace mendavor::sign_in
