// The JSON form of a company as its create route receives it and a held company change carries it:
// its id and name, both stored exactly as sent. Unknown keys are skipped, a repeated key and a
// missing one are refused; the array form is ["acme","Acme BV"].
#pragma once

#include <string>

#include "json/codec_fwd.h"

namespace mendavor {

struct CreateCompanyBody {
  std::string id;
  std::string name;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(CreateCompanyBody);

}  // namespace mendavor::json
