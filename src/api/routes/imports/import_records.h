// The JSON form of an import's answer (imports/import_procedure.h).
#pragma once

#include "imports/import_procedure.h"
#include "json/codec_fwd.h"

namespace mendavor::json {

// {"imported":n,"skipped":n,"errors":[{"row":n,"message":"..."}],"dry_run":b}; written only.
template <>
struct Codec<imports::ImportResult> {
  static void write(Writer& writer, const imports::ImportResult& result);
};

}  // namespace mendavor::json
