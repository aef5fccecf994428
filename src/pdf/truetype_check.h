// A look at a TrueType file before libharu reads it: the library trusts the file's table directory
// and crashes on a truncated or foreign file, so a font file that fails this check is not loaded.
#pragma once

#include <string>

namespace mendavor::pdf {

// True when the file at `path` starts as a TrueType font (sfnt version 1.0 or "true"), its table
// directory fits the file, every table it lists lies inside the file, and it has the tables the
// library reads for an embedded font. Cannot fail: a file that cannot be read gives false.
bool is_whole_truetype_file(const std::string& path);

}  // namespace mendavor::pdf
