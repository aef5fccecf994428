// The entry names of the workbench's archive of annual reports.
#include <gtest/gtest.h>

#include "workbench/annual_report_archive.h"

namespace mendavor::workbench {
namespace {

TEST(SanitizeFileNameTest, ReplacesExactlyTheNineCharactersFileSystemsRefuse) {
  EXPECT_EQ(sanitize_file_name(R"(a"b*c/d:e<f>g?h\i|j)"), "a_b_c_d_e_f_g_h_i_j");
  // Letters outside ASCII, blanks, dots and control characters pass unchanged.
  EXPECT_EQ(sanitize_file_name("Caf\xC3\xA9 B.V. \t\x01.pdf"), "Caf\xC3\xA9 B.V. \t\x01.pdf");
  EXPECT_EQ(sanitize_file_name(""), "");
}

}  // namespace
}  // namespace mendavor::workbench
