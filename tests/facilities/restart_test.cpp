// Restart through the process-control facility: a child that records its starts.
#include <gtest/gtest.h>

#include "platform/facilities/spawn.h"
#include "tests/facilities/facility_app.h"

using namespace facility_test;

// Runs the child to completion and checks its log: both starts must show the same three arguments,
// the empty last one included, with the exit step between them and the child's final line after
// the second start.
TEST(Restart, RunsTheExitStepsThenStartsTheSameExecutableWithTheSameArguments) {
  temp_dir dir;
  auto r = facilities::run_and_wait({RESTART_CHILD, dir / "log", "--flag", "two words", ""},
                                    facilities::child_streams::inherit);
  ASSERT_TRUE(r.started) << r.start_error;
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read_file(dir / "log"),
            "start 1 [--flag] [two words] []\n"
            "exit step\n"
            "start 2 [--flag] [two words] []\n"
            "fd closed\n");
}
