// A stub outside service on loopback for the provider tests: the reply set for each exact request
// target, and one fallback reply (an empty list of the service) for every other target.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/stub_http_server.h"

namespace mendavor::integrations::testing {

class StubService {
 public:
  explicit StubService(std::string fallback_body)
      : fallback_body_(std::move(fallback_body)), server_([this](const mendavor::testing::StubRequest& request) {
          std::lock_guard lock(mutex_);
          auto it = answers_.find(request.target);
          return it != answers_.end() ? it->second : mendavor::testing::StubReply{.body = fallback_body_};
        }) {}

  void answer(std::string target, mendavor::testing::StubReply reply) {
    std::lock_guard lock(mutex_);
    answers_[std::move(target)] = std::move(reply);
  }
  void answer(std::string target, std::string body) {
    answer(std::move(target), mendavor::testing::StubReply{.body = std::move(body)});
  }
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
  const std::string fallback_body_;
  std::mutex mutex_;
  std::map<std::string, mendavor::testing::StubReply> answers_;  // guarded by mutex_
  mendavor::testing::StubHttpServer server_;
};

}  // namespace mendavor::integrations::testing
