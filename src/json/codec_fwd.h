// Forward declarations for headers that declare the JSON form of a record without pulling in the
// reader: a record's header declares its Codec with MENDAVOR_JSON_RECORD, its .cc defines it with
// the field table (json/record.h).
#pragma once

namespace mendavor::json {

class Reader;
class Writer;

// Codec<T>::read(Reader&, T&) -> bool and Codec<T>::write(Writer&, const T&) for every type that
// travels as JSON; records add desc(), their field table.
template <class T, class Enable = void>
struct Codec;

template <class T>
struct RecordDesc;

}  // namespace mendavor::json

// Declares the codec of a record; use inside namespace mendavor::json.
#define MENDAVOR_JSON_RECORD(Type)                     \
  template <>                                          \
  struct Codec<Type> {                                 \
    static bool read(Reader& reader, Type& out);       \
    static void write(Writer& writer, const Type& in); \
    static const RecordDesc<Type>& desc();             \
  }
