// The class and the value type of a pointer to data member, for readers that describe records
// as tables of members (the JSON codecs, the XML record layer).
#pragma once

namespace mendavor {

template <class M>
struct MemberPointer;
template <class C, class V>
struct MemberPointer<V C::*> {
  using Class = C;
  using Value = V;
};

}  // namespace mendavor
