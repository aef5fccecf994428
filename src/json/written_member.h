// Members of a record's JSON form that no single field of the record holds, for records that are
// only written (reading such a member fails):
//
//   // a member written from the whole record
//   written_member<LiquidityTrend>("series", [](Writer& w, const LiquidityTrend& in) { ... }),
//   // a member that is always the same text: "type":"comparison"
//   static constexpr char kComparison[] = "comparison";
//   fixed_member<YearComparison, kComparison>("type"),
#pragma once

#include <string_view>

#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace mendavor::json {

template <class T>
constexpr FieldDef<T> written_member(std::string_view name, void (*write)(Writer&, const T&)) {
  FieldDef<T> f;
  f.name = name;
  f.read = [](Reader& r, T&) { return r.data_error("a member that is only written"); };
  f.write = write;
  f.is_empty = [](const T&) { return false; };
  f.reset = [](T&) {};
  return f;
}

template <class T, const char* Text>
constexpr FieldDef<T> fixed_member(std::string_view name) {
  return written_member<T>(name, [](Writer& w, const T&) { w.string(Text); });
}

}  // namespace mendavor::json
