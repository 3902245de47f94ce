#pragma once

#include "media/FFmpegLoader.h"

#include <gtest/gtest.h>

// The libraries the decoding and conversion pieces use, loaded for each test
// of a fixture and released again.
class MediaLibrariesTest : public ::testing::Test {
protected:
    static constexpr TFFLibraries Libraries{flAVCodec, flAVFormat, flAVUtil, flSwScale, flSwResample};
    void SetUp() override { ASSERT_TRUE(FFLoader().LoadLibs(Libraries)) << FFLoader().LastErrMsg(); }
    void TearDown() override { FFLoader().UnloadLibs(Libraries); }
};
