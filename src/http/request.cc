// Splitting a raw request target into path and query.
#include "http/request.h"

namespace mendavor::http {

namespace {

// "http://" or "https://", any case, as the start of an absolute-form target.
std::size_t scheme_length(std::string_view target) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (target.size() >= scheme.size() && iequals(target.substr(0, scheme.size()), scheme)) return scheme.size();
  }
  return 0;
}

}  // namespace

TargetParts split_target(std::string_view target) {
  std::size_t question = target.find('?');
  std::string_view before = target.substr(0, question);
  std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

  if (std::size_t scheme = scheme_length(before)) {
    std::size_t slash = before.find('/', scheme);
    // Without a path the resource is the root; the literal keeps the view valid.
    before = slash == std::string_view::npos ? std::string_view("/") : before.substr(slash);
  }
  return {before, query};
}

}  // namespace mendavor::http
