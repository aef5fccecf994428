// The Content-Disposition value of a file shown inline.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::http {

// The Content-Disposition value that shows `file_name` inline: `inline; filename="..."`. A name
// of only [A-Za-z0-9._-] stands as it is; otherwise every other byte becomes "_" in `filename`
// and `filename*=UTF-8''` follows with the name percent-encoded, so that no part of the name (a company
// id, say) can break the quoted value or the header.
std::string inline_disposition(std::string_view file_name);

}  // namespace mendavor::http
