// The files of documents kept on the file system: one folder per company below the storage
// folder, one file per document. The caller makes the names (document_names.h); nothing here
// takes a name from outside unchecked. Blocking file I/O on the calling thread; thread-safe (no
// two uploads share a file, each has a fresh id).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::api::documents {

// Writes `bytes` as the new file `file_name` in the folder `root`/`company_folder`, creating the
// folder and its missing parents. The file is synced before this returns. Success: the file's
// path as text (relative when `root` is). Failure: Storage "Cannot create storage dir: {}" or
// "Failed to write file: {}" with the system's error text; no file is left behind.
Result<std::string> write_document_file(std::string_view root, std::string_view company_folder,
                                        std::string_view file_name, std::string_view bytes);

// The whole content of the file at `path`. Failure: Storage "Failed to read document file: {}".
Result<std::string> read_document_file(const std::string& path);

// Removes the file at `path`; the system's error text when that fails (a missing file too).
std::optional<std::string> remove_document_file(const std::string& path);

}  // namespace mendavor::api::documents
