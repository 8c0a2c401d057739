#include "app/Profiler.h"

#include <gtest/gtest.h>

TEST (Profiler, LogLineOnlyAboveTheThreshold)
{
    EXPECT_EQ (Profiler::FormatLine ("Server::Initialize - total", 12.3456, 0.0),
               "Profiler total: Server::Initialize - total took 12.346 ms");
    EXPECT_EQ (Profiler::FormatLine ("x", 0.0, 0.0), "") << "a total of 0 writes nothing";
    EXPECT_EQ (Profiler::FormatLine ("x", 5.0, 10.0), "");

    Profiler scoped ("scope");  // destroyed at the end of the test: logs through the program's log
    scoped.Checkpoint();
}
