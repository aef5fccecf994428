// The files of documents kept on the file system: one folder per company below the storage
// folder, one file per document. The caller makes the names (document_names.h); nothing here
// takes a name from outside unchecked. Blocking file I/O on the calling thread; thread-safe (no
// two uploads share a file, each has a fresh id).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::documents {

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

// The canonical path of the folder `root`/`company_folder`; nullopt when it does not exist.
std::optional<std::string> canonical_company_folder(std::string_view root, std::string_view company_folder);

// The canonical path of `stored` when it names an entry inside `folder` (a canonical path), else
// nullopt. A stored path is data: it never leads a read or a removal out of the company's folder.
std::optional<std::string> path_inside_folder(const std::string& folder, std::string_view stored);

}  // namespace mendavor::documents
