/*
 * Checks that a child program receives its arguments unchanged, and that its exit code is reported
 * separately from a failure to start.
 */
#include <varnoke/core/process.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(RunAndCapture, PassesArgumentsUnreadByAShell) {
  // printf repeats its format for each argument, so the bars mark where each one ended.
  auto out = run_and_capture({"printf", "%s|", "$(echo hi); rm x", "two words"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 0);
  EXPECT_EQ(out->standard_output, "$(echo hi); rm x|two words|");
}

TEST(RunAndCapture, ReportsExitCodesAndMissingPrograms) {
  auto failed = run_and_capture({"sh", "-c", "exit 3"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->exit_code, 3);
  EXPECT_FALSE(run_and_capture({"varnoke-no-such-program-xyz"}));
  EXPECT_FALSE(run_and_capture({}));
}

}  // namespace
}  // namespace varnoke
