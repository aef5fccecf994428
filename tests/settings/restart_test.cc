// The path the restart helper starts.
#include <gtest/gtest.h>

#include <fstream>

#include "settings/restart.h"
#include "support/temp_dir.h"

namespace mendavor::settings {
namespace {

TEST(RestartTarget, AReplacedBinaryIsStartedFromItsPath) {
  mendavor::testing::TempDir dir;
  const auto exe = dir / "mendavor";
  std::ofstream(exe) << "x";
  EXPECT_EQ(restart_target(exe), exe);
  EXPECT_EQ(restart_target(exe.string() + " (deleted)"), exe);
  // Nothing replaced it: the path stays as the system gave it.
  const auto gone = dir / "gone";
  EXPECT_EQ(restart_target(gone.string() + " (deleted)"), gone.string() + " (deleted)");
}

}  // namespace
}  // namespace mendavor::settings
