// The JSON form of Clearable<T> (core/clearable.h): null or a T. A record's field table lists it
// as Presence::OptionalDefaulted, so that a missing member leaves it "not sent" while a null
// member makes it "sent as null".
#pragma once

#include "core/clearable.h"
#include "json/record.h"

namespace mendavor::json {

template <class T>
struct Codec<Clearable<T>> {
  static bool read(Reader& r, Clearable<T>& out) {
    out.present = true;
    return Codec<std::optional<T>>::read(r, out.value);
  }
  static void write(Writer& w, const Clearable<T>& in) { Codec<std::optional<T>>::write(w, in.value); }
};

}  // namespace mendavor::json
