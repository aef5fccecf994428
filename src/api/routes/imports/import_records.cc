// The JSON form of an import's answer.
#include "api/routes/imports/import_records.h"

#include "json/writer.h"

namespace mendavor::json {

void Codec<imports::ImportResult>::write(Writer& w, const imports::ImportResult& result) {
  w.begin_object();
  w.key("imported");
  w.unsigned_integer(result.imported);
  w.key("skipped");
  w.unsigned_integer(result.skipped);
  w.key("errors");
  w.begin_array();
  for (const auto& error : result.errors) {
    w.begin_object();
    w.key("row");
    w.unsigned_integer(error.row);
    w.key("message");
    w.string(error.message);
    w.end_object();
  }
  w.end_array();
  w.key("dry_run");
  w.boolean(result.dry_run);
  w.end_object();
}

}  // namespace mendavor::json
