// The segment trie behind Router.
#include "api/router.h"

#include <map>
#include <stdexcept>

namespace mendavor::api {

struct Router::Node {
  std::map<std::string, std::unique_ptr<Node>, std::less<>> literals;
  std::unique_ptr<Node> capture;
  std::vector<Endpoint> endpoints;
};

namespace {

// The segments of a path after its leading "/": "/a/b" -> a, b; "/" -> one empty segment.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

// Depth-first: the literal child first, then the capture (which never matches an empty
// segment); the first node with endpoints at the end of the path wins.
template <class Node>
const Node* walk(const Node* node, const std::vector<std::string_view>& segments, std::size_t at,
                 std::vector<std::string_view>& values) {
  if (at == segments.size()) return node->endpoints.empty() ? nullptr : node;
  if (auto it = node->literals.find(segments[at]); it != node->literals.end()) {
    if (const Node* found = walk(it->second.get(), segments, at + 1, values)) return found;
  }
  if (node->capture && !segments[at].empty()) {
    values.push_back(segments[at]);
    if (const Node* found = walk(node->capture.get(), segments, at + 1, values)) return found;
    values.pop_back();
  }
  return nullptr;
}

bool is_capture(std::string_view segment) {
  return segment.size() >= 3 && segment.front() == '{' && segment.back() == '}';
}

void check_permission(const Route& route, const std::string& full) {
  const bool declared = route.permission.scope != Permission::Scope::Undeclared;
  const std::string name = std::string(route.method) + " " + full;
  if (is_write_method(route.method) && !declared) {
    throw std::logic_error("write route declares no permission: " + name);
  }
  if (!is_write_method(route.method) && declared) {
    throw std::logic_error("read route declares a permission: " + name);
  }
  if (route.permission.has_key() == route.permission.key.empty()) {
    throw std::logic_error("route permission without its key: " + name);
  }
  if (route.permission.scope == Permission::Scope::None && route.permission.reason.empty()) {
    throw std::logic_error("route without a permission key says not why: " + name);
  }
}

template <class Node>
void collect(const Node& node, std::vector<const Endpoint*>& out) {
  for (const Endpoint& endpoint : node.endpoints) out.push_back(&endpoint);
  for (const auto& [segment, child] : node.literals) collect(*child, out);
  if (node.capture) collect(*node.capture, out);
}

}  // namespace

bool is_write_method(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
}

const Endpoint* PathMatch::find(std::string_view method) const {
  for (const Endpoint& endpoint : endpoints) {
    if (endpoint.method == method) return &endpoint;
  }
  if (method == "HEAD") return find("GET");
  return nullptr;
}

std::string PathMatch::allowed_methods() const {
  std::string allow;
  auto append = [&](std::string_view method) {
    if (!allow.empty()) allow += ", ";
    allow += method;
  };
  const bool has_head =
      std::any_of(endpoints.begin(), endpoints.end(), [](const Endpoint& e) { return e.method == "HEAD"; });
  for (const Endpoint& endpoint : endpoints) {
    append(endpoint.method);
    if (endpoint.method == "GET" && !has_head) append("HEAD");
  }
  return allow;
}

Router::Router() : root_(std::make_shared<Node>()) {}

Router::Router(std::shared_ptr<Node> root, std::string prefix) : root_(std::move(root)), prefix_(std::move(prefix)) {}

Router& Router::add(const Route& route) {
  if (!route.path.starts_with('/'))
    throw std::logic_error("route path must start with '/': " + std::string(route.path));
  std::string full = prefix_;
  if (route.path != "/" || prefix_.empty()) full += route.path;
  check_permission(route, full);

  Node* node = root_.get();
  std::vector<std::string> captures;
  for (std::string_view segment : split_segments(full)) {
    if (is_capture(segment)) {
      std::string name(segment.substr(1, segment.size() - 2));
      if (std::find(captures.begin(), captures.end(), name) != captures.end()) {
        throw std::logic_error("capture {" + name + "} used twice in route " + full);
      }
      captures.push_back(std::move(name));
      if (!node->capture) node->capture = std::make_unique<Node>();
      node = node->capture.get();
    } else {
      auto it = node->literals.find(segment);
      if (it == node->literals.end()) it = node->literals.emplace(std::string(segment), std::make_unique<Node>()).first;
      node = it->second.get();
    }
  }
  for (const Endpoint& existing : node->endpoints) {
    if (existing.method == route.method) {
      throw std::logic_error("route registered twice: " + std::string(route.method) + " " + full);
    }
  }
  node->endpoints.push_back(Endpoint{std::string(route.method), full, route.handler, route.permission, route.body_limit,
                                     prefix_.size(), std::move(captures)});
  return *this;
}

Router& Router::add(std::span<const Route> routes) {
  for (const Route& route : routes) add(route);
  return *this;
}

void Router::mount(std::string_view prefix, const std::function<void(Router&)>& mount_routes) {
  Router scoped(root_, prefix_ + std::string(prefix));
  mount_routes(scoped);
}

std::vector<const Endpoint*> Router::endpoints() const {
  std::vector<const Endpoint*> out;
  collect(*root_, out);
  return out;
}

std::optional<PathMatch> Router::match(std::string_view path) const {
  if (!path.starts_with('/')) return std::nullopt;
  const std::vector<std::string_view> segments = split_segments(path);
  std::vector<std::string_view> values;

  const Node* found = walk(root_.get(), segments, 0, values);
  if (!found) return std::nullopt;
  return PathMatch{found->endpoints, std::move(values)};
}

}  // namespace mendavor::api
