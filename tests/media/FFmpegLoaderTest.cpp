#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "util/Assert.h"

#include <gtest/gtest.h>

TEST(FFmpegLoader, FileNamesOfTheLibraryGeneration)
{
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVCodec), "libavcodec.so.59");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVFormat), "libavformat.so.59");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVUtil), "libavutil.so.57");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flSwScale), "libswscale.so.6");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVFilter), "libavfilter.so.8");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flSwResample), "libswresample.so.4");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flMyUtil), "libc.so.6");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flSDL), "libSDL2-2.0.so.0");
}

TEST(FFmpegLoader, LoadsTheSystemLibrariesAndBindsEveryEntryPoint)
{
    FFLoader().SetLibraryPath("/nonexistent/LibAV");
    ASSERT_TRUE(FFLoader().LoadLibs(EngineLibraries)) << FFLoader().LastErrMsg();
    EXPECT_TRUE(FFLoader().LibsLoaded(EngineLibraries));
    ASSERT_TRUE(FFLoader().LoadLibs(PlayerLibraries)) << FFLoader().LastErrMsg();
    EXPECT_NE(AVFormatLib.avformat_open_input, nullptr);
    EXPECT_NE(AVCodecLib.avcodec_open2, nullptr);
    EXPECT_NE(SDLLib.SDL_Init, nullptr);
    EXPECT_STREQ(AVUtilLib.av_get_sample_fmt_name(AV_SAMPLE_FMT_S16), "s16");
    EXPECT_EQ(AVErrorText(AVERROR(ENOENT)), "No such file or directory");
    const AVRational r = DoubleToRational(29.97, 100000);
    EXPECT_EQ(r.num, 2997);
    EXPECT_EQ(r.den, 100);
}

TEST(FFmpegLoader, EmptySetsAreProgrammingErrors)
{
    EXPECT_THROW(FFLoader().LoadLibs({}), EAssertionFailed);
    EXPECT_THROW(FFLoader().LibsLoaded({}), EAssertionFailed);
    EXPECT_THROW(FFLoader().UnloadLibs({}), EAssertionFailed);
}
