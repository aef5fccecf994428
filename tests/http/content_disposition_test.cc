// The Content-Disposition value of a file shown inline.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "http/content_disposition.h"

namespace mendavor::http {
namespace {

TEST(InlineDispositionTest, AnyFileNameGivesAHeaderThatHolds) {
  // The file name keeps the id; the header quotes only safe bytes and adds the encoded name.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"jaarrekening-2024-default.pdf", R"(inline; filename="jaarrekening-2024-default.pdf")"},
      {"jaarrekening--7-a.B_c.pdf", R"(inline; filename="jaarrekening--7-a.B_c.pdf")"},
      {"jaarrekening-2024-a\"b.pdf",
       R"(inline; filename="jaarrekening-2024-a_b.pdf"; filename*=UTF-8''jaarrekening-2024-a%22b.pdf)"},
      {"jaarrekening-2024-x\r\ny: z.pdf",
       R"(inline; filename="jaarrekening-2024-x__y__z.pdf"; filename*=UTF-8''jaarrekening-2024-x%0D%0Ay%3A%20z.pdf)"},
      {"jaarrekening-2024-caf\xC3\xA9\\.pdf",
       R"(inline; filename="jaarrekening-2024-caf___.pdf"; filename*=UTF-8''jaarrekening-2024-caf%C3%A9%5C.pdf)"},
  };
  for (const auto& [name, header] : cases) EXPECT_EQ(inline_disposition(name), header) << name;
}

}  // namespace
}  // namespace mendavor::http
