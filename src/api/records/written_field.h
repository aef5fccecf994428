// A field of an answer's table written by a function of the whole record, for a value the record
// does not hold as such (a count, a value that depends on another field). Answers only: the
// record is never read with such a table.
//
//   written_by<MarginReport>("goods_sold", write_goods_sold),
#pragma once

#include <string_view>

#include "json/record.h"

namespace mendavor::json {

template <class T>
constexpr FieldDef<T> written_by(std::string_view name, void (*write)(Writer&, const T&)) {
  FieldDef<T> f;
  f.name = name;
  f.write = write;
  return f;
}

}  // namespace mendavor::json
