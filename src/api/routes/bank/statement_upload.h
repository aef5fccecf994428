// The uploaded statement of POST /api/v1/bank/parse: every multipart part joined into one file
// (bank/statement_file.h chooses its reader).
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::api::bank_routes {

struct StatementUpload {
  std::string bytes;     // the contents of every part, joined in their order
  std::string filename;  // the file name of the last part ("" when it names none)
};

// Reads every part of the multipart `body`, which becomes the upload's bytes: the parts'
// contents are joined inside it, without a copy of the file. Failure: Import "Upload error: {}"
// when the body breaks off, "No file uploaded" when no part carries a byte.
Result<StatementUpload> read_statement_upload(std::string body, std::string boundary);

}  // namespace mendavor::api::bank_routes
