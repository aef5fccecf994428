// A test that needs a program from outside the build (a reference tool, a mail or IMAP server, the
// OCR models) skips when it is missing, so that a machine without it still runs everything else.
// Under MENDAVOR_REQUIRE_TOOLS=1 (CI sets it) such a test fails instead: a lost package must not
// turn tests off unseen.
//
//   if (!have_program("oathtool")) MENDAVOR_SKIP_WITHOUT_TOOL() << "oathtool is not installed";
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace mendavor::testing {

inline ::testing::TestPartResult::Type missing_tool_outcome() {
  const char* required = std::getenv("MENDAVOR_REQUIRE_TOOLS");
  return required && std::string_view(required) == "1" ? ::testing::TestPartResult::kFatalFailure
                                                       : ::testing::TestPartResult::kSkip;
}

}  // namespace mendavor::testing

// GTEST_SKIP(), or a failure under MENDAVOR_REQUIRE_TOOLS=1; a message may be streamed after it.
#define MENDAVOR_SKIP_WITHOUT_TOOL() \
  return GTEST_MESSAGE_("A tool this test needs is missing", ::mendavor::testing::missing_tool_outcome())
