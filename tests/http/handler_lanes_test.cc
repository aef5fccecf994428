// Turn-taking on the handler pool: one caller's queue never holds back another caller's request.
#include "http/handler_lanes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/request.h"

namespace mendavor::http {
namespace {

TEST(HandlerLanesTest, TakesOneJobOfEachLaneInTurn) {
  std::vector<HandlerLanes::Job> turns;  // the pool, run by hand
  HandlerLanes lanes([&](HandlerLanes::Job turn) { turns.push_back(std::move(turn)); });
  std::string ran;
  auto job = [&](std::string name) { return [&ran, name] { ran += name + " "; }; };

  for (const char* name : {"a1", "a2", "a3", "a4"}) lanes.post(1, job(name));
  lanes.post(2, job("b1"));
  lanes.post(3, job("c1"));
  lanes.post(3, job("c2"));
  ASSERT_EQ(turns.size(), 7u);
  for (auto& turn : turns) turn();

  EXPECT_EQ(ran, "a1 b1 c1 a2 c2 a3 a4 ");
}

TEST(HandlerLanesTest, ALaneIsOneCallerOnOneAddress) {
  auto request = [](std::string peer, std::string header, std::string value) {
    Request r;
    r.peer_address = std::move(peer);
    if (!header.empty()) r.headers.add(header, value);
    return r;
  };
  const auto key = lane_of(request("10.0.0.1", "Authorization", "Bearer mdk-one"));
  EXPECT_EQ(lane_of(request("10.0.0.1", "authorization", "Bearer mdk-one")), key);
  EXPECT_NE(lane_of(request("10.0.0.1", "Authorization", "Bearer mdk-two")), key);
  EXPECT_NE(lane_of(request("10.0.0.2", "Authorization", "Bearer mdk-one")), key);
  EXPECT_NE(lane_of(request("10.0.0.1", "X-Session-Id", "s-1")), lane_of(request("10.0.0.1", "X-Session-Id", "s-2")));
  EXPECT_EQ(lane_of(request("10.0.0.1", "", "")), lane_of(request("10.0.0.1", "Accept", "*/*")));
}

}  // namespace
}  // namespace mendavor::http
