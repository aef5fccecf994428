// A stub outside service on loopback for the provider tests: the reply set for a request's whole
// target, else the one set for its path (the target before '?'), else the fallback: one reply for
// every other target (an empty list of the service, or what `answer(reply)` set last), or a
// function of the request.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/stub_http_server.h"

namespace mendavor::integrations::testing {

class StubService {
 public:
  using Fallback = std::function<mendavor::testing::StubReply(const mendavor::testing::StubRequest&)>;

  explicit StubService(std::string fallback_body = "")
      : StubService(Fallback([body = std::move(fallback_body)](const mendavor::testing::StubRequest&) {
          return mendavor::testing::StubReply{.body = body};
        })) {}
  explicit StubService(Fallback fallback)
      : fallback_(std::move(fallback)), server_([this](const mendavor::testing::StubRequest& request) {
          std::lock_guard lock(mutex_);
          if (auto it = answers_.find(request.target); it != answers_.end()) return it->second;
          if (auto it = answers_.find(request.target.substr(0, request.target.find('?'))); it != answers_.end()) {
            return it->second;
          }
          return fallback_(request);
        }) {}

  void answer(std::string target, mendavor::testing::StubReply reply) {
    std::lock_guard lock(mutex_);
    answers_[std::move(target)] = std::move(reply);
  }
  void answer(std::string target, std::string body) {
    answer(std::move(target), mendavor::testing::StubReply{.body = std::move(body)});
  }
  // The reply of every target that has none of its own.
  void answer(mendavor::testing::StubReply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = [reply = std::move(reply)](const mendavor::testing::StubRequest&) { return reply; };
  }
  void answer(std::string body) { answer(mendavor::testing::StubReply{.body = std::move(body)}); }
  // Forgets the replies set for targets and paths; the fallback stays.
  void clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.target);
    return out;
  }
  std::vector<mendavor::testing::StubRequest> requests() const { return server_.requests(); }
  std::string url() const { return server_.url(); }

 private:
  std::mutex mutex_;
  std::map<std::string, mendavor::testing::StubReply> answers_;  // guarded by mutex_
  Fallback fallback_;                                            // guarded by mutex_
  mendavor::testing::StubHttpServer server_;
};

}  // namespace mendavor::integrations::testing
