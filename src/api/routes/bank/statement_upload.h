// The uploaded statement of POST /api/v1/bank/parse: every multipart part joined into one file,
// the choice of its reader, and the UTF-8 check of the text readers.
#pragma once

#include <optional>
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

enum class StatementFormat { Camt053, Mt940, Csv };

struct FormatChoice {
  StatementFormat format = StatementFormat::Csv;
  std::string csv_profile;  // for Csv: the profile id to read the file with
};

// The requested `format` ("mt940", "camt053", "csv_<profile>" or a profile id), else guessed from
// the file name's ending and the first lines; anything unrecognised is CSV with profile "csv".
FormatChoice choose_statement_format(const std::optional<std::string>& format, std::string_view filename,
                                     std::string_view bytes);

// Success when `bytes` is well-formed UTF-8; else Import "Invalid UTF-8: ..." naming the byte
// position of the first fault.
Result<void> check_utf8(std::string_view bytes);

}  // namespace mendavor::api::bank_routes
