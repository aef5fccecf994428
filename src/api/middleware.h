// Next: the rest of the layer stack as a layer sees it. A layer either answers by itself or calls
// next(request) and works on the answer that comes back.
//
//   http::Response my_layer(const AppState& state, http::Request& request, const Next& next) {
//     if (refused) return http::Response::empty(403);
//     http::Response response = next(request);
//     ... // on the way back
//     return response;
//   }
//
// A Next refers to a callable it does not own (like a function reference): it must not outlive
// the call it was given to.
#pragma once

#include <concepts>
#include <type_traits>

#include "http/request.h"
#include "http/response.h"

namespace mendavor::api {

class Next {
 public:
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, Next> &&
           std::is_invocable_r_v<http::Response, const F&, http::Request&>)
      Next(const F& callable)  // NOLINT(google-explicit-constructor)
      : object_(&callable),
        call_([](const void* object, http::Request& request) { return (*static_cast<const F*>(object))(request); }) {}

  http::Response operator()(http::Request& request) const { return call_(object_, request); }

 private:
  const void* object_;
  http::Response (*call_)(const void*, http::Request&);
};

}  // namespace mendavor::api
