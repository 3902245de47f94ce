// One conversion for the video bench (bench/video_bench.py), which runs this
// test program with --gtest_also_run_disabled_tests and three variables:
// CONVOY_BENCH_INPUT, CONVOY_BENCH_OUTPUT and CONVOY_BENCH_OPTIONS (option
// text, one option per line). Disabled in normal test runs.

#include "EngineTestSupport.h"

#include <cstdlib>

TEST(VideoBench, DISABLED_Convert)
{
    const char* input = std::getenv("CONVOY_BENCH_INPUT");
    const char* output = std::getenv("CONVOY_BENCH_OUTPUT");
    const char* options = std::getenv("CONVOY_BENCH_OPTIONS");
    ASSERT_TRUE(input && output && options);
    LoadEngineLibraries();
    TTestEngine engine;
    engine.Reset();
    ASSERT_TRUE(engine.OpenInputFile(input)) << engine.LastErrMsg();
    engine.ApplyOptionText(options, opGeneral);
    ASSERT_GE(engine.OpenOutputFile(output), 1) << engine.LastErrMsg();
    EXPECT_TRUE(engine.Transcode());
    engine.FreeMediaResources();
}
