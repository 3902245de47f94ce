// The video path end to end: frame-rate synchronisation, limits, scaling,
// crop and pad bands, input size changes, two-pass logs, hooks, filters and
// previews, checked on what the engine wrote with ffprobe and ffmpeg.

#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "engine/MediaEncoder.h"
#include "support/TempFolder.h"
#include "util/SyncCall.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

// 2 s and 5 s of 160x120 pictures at 25 per second, no sound.
std::string Video2s()
{
    // 25 pictures a second for 2 s make 50 pictures, stamped 40 ms apart from 0 to 1960 ms. The
    // frame, duplicate, drop and hook counts in the tests below follow from these numbers, so a
    // change here changes them too.
    return MediaFixture("video2s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v",
                                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// 125 pictures, so a limit of 100 ends a run before the input does.
std::string Video5s()
{
    return MediaFixture("video5s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=5", "-c:v",
                                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// One second at 160x120, then one second at 320x240, in one MPEG-TS stream.
std::string SizeChangeTs()
{
    // The joined file stays in the test data folder, and a later call returns it as it is. After a
    // change to the recipe below, the old file has to be deleted by hand to be made anew.
    const std::filesystem::path target = std::filesystem::path(CONVOY_TEST_DATA_DIR) / "engine" / "sizechange.ts";
    if (std::filesystem::exists(target))
        return target.string();
    // Both parts are MPEG-TS with the same codec because transport streams can be joined by simply
    // appending bytes. An MP4 or AVI file has one header and index and could not be joined this
    // way.
    const std::string small = MediaFixture("part-small.ts", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                                                             "-c:v", "mpeg2video", "-q:v", "4"});
    // The offset of 1 s moves this part's timestamps behind the first part's, so time runs on
    // across the joint instead of jumping back to the start.
    const std::string large = MediaFixture("part-large.ts", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
                                                             "-c:v", "mpeg2video", "-q:v", "4", "-output_ts_offset", "1"});
    // The process id keeps two test processes that build the file at the same time from writing
    // into each other's copy.
    const std::filesystem::path temporary = target.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary);
        for (const std::string& part : {small, large}) {
            std::ifstream in(part, std::ios::binary);
            out << in.rdbuf();
        }
    }
    // The stream above is closed by its own block, so its bytes are flushed before the rename. The
    // final name appears in one step with the whole content, and the exists check above cannot
    // find a half-written file.
    std::filesystem::rename(temporary, target);
    return target.string();
}

// With -count_frames ffprobe decodes the stream, so nb_read_frames counts the pictures that can
// really be read and does not rely on a number in the container. A file without a video stream
// gives an empty object, whose fields then read as 0 or as empty text.
QJsonObject ProbeVideoStream(const std::string& file)
{
    const TToolResult probed = RunTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames",
                                                   "-print_format", "json", "-show_streams", file});
    const QJsonArray streams =
        QJsonDocument::fromJson(QByteArray::fromStdString(probed.Output)).object()["streams"].toArray();
    return streams.isEmpty() ? QJsonObject() : streams[0].toObject();
}

int FrameCount(const std::string& file)
{
    // ffprobe prints this count as a JSON string, so it goes through toString first; toInt
    // directly on the value would give 0.
    return ProbeVideoStream(file)["nb_read_frames"].toString().toInt();
}

// The first picture of a file as yuv420p bytes (Y plane, then U, then V).
QByteArray FirstPicture(const std::string& file)
{
    // The picture is converted to yuv420p whatever the file holds, so pictures of different files
    // can be compared byte by byte. At 160x120 that is 19200 + 4800 + 4800 = 28800 bytes. With
    // -nostdin ffmpeg leaves the test's own input alone.
    const TToolResult decoded = RunTool(
        "ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    return QByteArray::fromStdString(decoded.Output);
}

// Keeps what the conversions have in common: one run from input to output, counting in the logged
// lines, and a temporary folder for the results. A test that converts more than once calls
// Engine.Reset between the runs, so that options of the first do not reach the next.
class VideoPathTest : public EngineTest {
protected:
    // Input, output with its options, run; the error text of the first step
    // that failed, empty on success.
    std::string Convert(const std::string& input, const std::string& output, const std::string& options)
    {
        std::string error;
        try {
            if (!Engine.OpenInputFile(input)) {
                error = Engine.LastErrMsg();
            } else {
                // The options are applied between the two opens: the input is already known, and
                // the output is then opened with them.
                Engine.ApplyOptionText(options, opGeneral);
                if (Engine.OpenOutputFile(output) < 0)
                    error = Engine.LastErrMsg();
                else
                    Engine.Transcode();
            }
        } catch (const std::exception& e) {
            // An exception from any of the steps becomes the returned text, so a test compares
            // both kinds of failure, a refused open and a raised error, in the same way.
            error = e.what();
        }
        // Reached on success, on a refused open and after a caught exception alike, so each
        // conversion gives up its files before a test probes the output or starts the next run.
        Engine.FreeMediaResources();
        return error;
    }

    int CountLines(const std::string& text) const
    {
        // The whole line must be equal; a line that merely contains the text does not count.
        int count = 0;
        for (const auto& line : Engine.Lines)
            count += line.second == text ? 1 : 0;
        return count;
    }

    // The duplicated and dropped counts of the final report (verbosity 2).
    std::pair<int, int> DupDrop() const
    {
        // Stays at -1, -1 when no line has the counts, which no expected value matches. If several
        // lines have them, the last one wins, which is the final report.
        std::pair<int, int> counts{-1, -1};
        for (const auto& line : Engine.Lines) {
            const size_t at = line.second.find(" dup=");
            if (at != std::string::npos)
                std::sscanf(line.second.c_str() + at, " dup=%d drop=%d", &counts.first, &counts.second);
        }
        return counts;
    }

    TempFolder Folder;
};

}  // namespace

TEST_F(VideoPathTest, FasterOutputRateDuplicatesAboutOneFrameInFive)
{
    const std::string output = Folder.Path() + "ntsc.avi";
    // 2 s at 30000/1001, about 29.97 a second, need about 60 pictures where the input has 50, so
    // about 10 are repeated. v=3 is above the level the report needs and also brings the line for
    // each duplicate.
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4\nr=30000/1001\nvsync=-1\nv=3"), "");
    const auto [dup, drop] = DupDrop();
    EXPECT_NEAR(dup, 10, 1);
    EXPECT_EQ(drop, 0);
    EXPECT_GE(CountLines("*** 1 dup!"), 9);
    // The report has to agree with the file: 50 input pictures plus each repeated one.
    EXPECT_EQ(FrameCount(output), 50 + dup);
}

TEST_F(VideoPathTest, SlowerOutputRateDropsThreeFramesInFive)
{
    const std::string output = Folder.Path() + "ten.avi";
    // 2 s at 10 a second need 20 pictures of the 50, so about 30 are left out. The number is then
    // checked three ways: in the report, in the drop lines and in the written file.
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4\nr=10\nv=3"), "");
    const auto [dup, drop] = DupDrop();
    EXPECT_EQ(dup, 0);
    EXPECT_NEAR(drop, 30, 1);
    EXPECT_EQ(CountLines("*** drop!"), drop);
    EXPECT_EQ(FrameCount(output), 50 - drop);
}

TEST_F(VideoPathTest, FrameLimitWritesExactlyThatManyFrames)
{
    const std::string output = Folder.Path() + "limit.avi";
    // The input holds 125 pictures, so the count of 100 can come only from the limit.
    ASSERT_EQ(Convert(Video5s(), output, "vcodec=mpeg4\nvframes=100"), "");
    EXPECT_EQ(FrameCount(output), 100);
}

TEST_F(VideoPathTest, ScalesToTheFrameSizeWithTheAspectRatio)
{
    const std::string output = Folder.Path() + "wide.mp4";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=libx264\npreset=ultrafast\ns=320x240\naspect=16:9"), "");
    const QJsonObject stream = ProbeVideoStream(output);
    EXPECT_EQ(stream["width"].toInt(), 320);
    EXPECT_EQ(stream["height"].toInt(), 240);
    // 320x240 is 4:3 in samples. To be shown as 16:9, each sample has to be (16/9) / (4/3) = 4/3
    // as wide as it is high.
    EXPECT_EQ(stream["sample_aspect_ratio"].toString().toStdString(), "4:3");
    EXPECT_EQ(stream["display_aspect_ratio"].toString().toStdString(), "16:9");
    EXPECT_EQ(stream["nb_read_frames"].toString().toInt(), 50);
}

TEST_F(VideoPathTest, TheScalerTakesItsFlagsFromTheScalerOptions)
{
    // Doubling with the nearest neighbour repeats every luma sample in a
    // 2x2 block; the default bicubic scaler does not.
    const auto blockyPairs = [](const QByteArray& picture) {
        // Counts the 2x2 blocks of the luma plane whose top left sample equals its right and its
        // lower neighbour. A 320x240 picture has 160 * 120 = 19200 such blocks, one for each
        // source sample.
        int same = 0;
        for (int y = 0; y < 240; y += 2)
            for (int x = 0; x < 320; x += 2)
                same += picture[y * 320 + x] == picture[y * 320 + x + 1] &&
                                picture[y * 320 + x] == picture[(y + 1) * 320 + x]
                            ? 1
                            : 0;
        return same;
    };
    const std::string nearest = Folder.Path() + "nearest.mkv";
    // ffv1 is lossless, so the samples read back are those the scaler made. A lossy codec would
    // blur the blocks and spoil the exact count.
    ASSERT_EQ(Convert(Video2s(), nearest, "vcodec=ffv1\ns=320x240\nsws_flags=neighbor"), "");
    EXPECT_EQ(blockyPairs(FirstPicture(nearest)), 160 * 120);
    Engine.Reset();
    const std::string smooth = Folder.Path() + "smooth.mkv";
    ASSERT_EQ(Convert(Video2s(), smooth, "vcodec=ffv1\ns=320x240"), "");
    // Flat areas of the test picture still give equal neighbours with a smooth scaler, so the
    // bound is 90 percent, 17280 of 19200 blocks, and not something near zero.
    EXPECT_LT(blockyPairs(FirstPicture(smooth)), 160 * 120 * 9 / 10);
}

TEST_F(VideoPathTest, CropAndPadBandsWithThePadColour)
{
    const std::string output = Folder.Path() + "padded.mkv";
    // Pure red: 0x00BBGGRR.
    ASSERT_EQ(Convert(Video2s(), output,
                      "vcodec=ffv1\ncroptop=10\ncropbottom=10\ncropleft=20\npadtop=16\npadbottom=16\npadleft=8\n"
                      "padright=8\npadcolor=255"),
              "");
    const QJsonObject stream = ProbeVideoStream(output);
    // Cropping 20 on the left leaves 140 of the 160 columns, and 8 + 8 of padding make 156. In
    // height, 120 - 10 - 10 leaves 100, and 16 + 16 make 132. The source picture thus fills
    // columns 8 to 147 and rows 16 to 115.
    const int width = 140 + 16;
    const int height = 100 + 32;
    ASSERT_EQ(stream["width"].toInt(), width);
    ASSERT_EQ(stream["height"].toInt(), height);
    const QByteArray picture = FirstPicture(output);
    // Checked before the lambdas below index into the bytes: 156 * 132 = 20592 luma samples and
    // half as many for both chroma planes, 30888 in all.
    ASSERT_EQ(picture.size(), width * height * 3 / 2);
    const auto y = [&](int x, int row) { return static_cast<uint8_t>(picture[row * width + x]); };
    // Chroma has half the width and height, so row / 2 picks the line and x / 2 the sample. The U
    // plane starts after the 20592 luma bytes, and V a quarter of that later, at 25740. The width
    // is even, so dividing by 2 after the multiplication loses nothing.
    const auto u = [&](int x, int row) { return static_cast<uint8_t>(picture[width * height + row / 2 * width / 2 + x / 2]); };
    const auto v = [&](int x, int row) {
        return static_cast<uint8_t>(picture[width * height * 5 / 4 + row / 2 * width / 2 + x / 2]);
    };
    // The setting is read back as Y, U and V, already converted from the RGB number given in the
    // option.
    const std::array<int, 3> red = Engine.Settings().PadColor;
    // One point in each band: the corners lie in the top and bottom bands, column 2 in the left
    // one (0 to 7) and column 150 in the right one (148 to 155).
    for (const auto& [x, row] : {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{2, 60}, std::pair{150, 60}}) {
        EXPECT_EQ(y(x, row), red[0]) << x << "," << row;
        EXPECT_EQ(u(x, row), red[1]) << x << "," << row;
        EXPECT_EQ(v(x, row), red[2]) << x << "," << row;
    }
    // Ties the colour to red itself, since the checks above would also pass if the option had been
    // converted wrongly: 0.299 * 255 is about 76.
    EXPECT_NEAR(red[0], 76, 2);
    // Inside the bands: the source picture, not the pad colour.
    EXPECT_NE(u(80, 60), red[1]);
}

TEST_F(VideoPathTest, AnInputSizeChangeRemakesTheScaler)
{
    const std::string output = Folder.Path() + "steady.avi";
    ASSERT_EQ(Convert(SizeChangeTs(), output, "vcodec=mpeg4"), "");
    EXPECT_TRUE(Engine.Logged(elQuiet, "Input Stream #0.0 frame size changed to 320x240, yuv420p"));
    const QJsonObject stream = ProbeVideoStream(output);
    // The output keeps the size of the first pictures, so those of the second part are scaled down
    // from 320x240 to fit.
    EXPECT_EQ(stream["width"].toInt(), 160);
    EXPECT_EQ(stream["height"].toInt(), 120);
    // 25 pictures from each part; the tolerance leaves room for one lost or repeated where the
    // parts meet.
    EXPECT_NEAR(stream["nb_read_frames"].toString().toInt(), 50, 2);

    // Through a filter graph, which is remade for the new size.
    Engine.Reset();
    // Without this the line logged by the first run could satisfy the check on the second.
    Engine.Lines.clear();
    const std::string filtered = Folder.Path() + "steady-filtered.avi";
    ASSERT_EQ(Convert(SizeChangeTs(), filtered, "vcodec=mpeg4\nvfilters=hflip"), "");
    EXPECT_TRUE(Engine.Logged(elQuiet, "Input Stream #0.0 frame size changed to 320x240, yuv420p"));
    const QJsonObject filteredStream = ProbeVideoStream(filtered);
    EXPECT_EQ(filteredStream["width"].toInt(), 160);
    EXPECT_EQ(filteredStream["height"].toInt(), 120);
    EXPECT_NEAR(filteredStream["nb_read_frames"].toString().toInt(), 50, 2);
}

TEST_F(VideoPathTest, TwoPassesShareTheStatisticsLog)
{
    const std::string prefix = Folder.Path() + "stats";
    const std::string first = Folder.Path() + "pass1.avi";
    ASSERT_EQ(Convert(Video2s(), first, "vcodec=mpeg4\nb=200000\npass=1\npasslogfile=" + prefix), "");
    // The engine adds the stream number and the extension to the prefix, so the option takes the
    // name without them. The log has an entry for each of the 50 pictures, numbered 0 to 49.
    const std::string log = TempFolder::Read(prefix + "-0.log");
    EXPECT_NE(log.find("in:0 "), std::string::npos) << log.substr(0, 200);
    EXPECT_NE(log.find("in:49 "), std::string::npos);

    Engine.Reset();
    const std::string second = Folder.Path() + "pass2.avi";
    // The same prefix leads the second pass to the log of the first. The bitrate is repeated
    // because Reset came between the runs.
    ASSERT_EQ(Convert(Video2s(), second, "vcodec=mpeg4\nb=200000\npass=2\npasslogfile=" + prefix), "");
    EXPECT_EQ(FrameCount(second), 50);

    Engine.Reset();
    const std::string missing = Folder.Path() + "none";
    // The error names the full file name, not just the prefix the option gave.
    EXPECT_EQ(Convert(Video2s(), Folder.Path() + "pass2b.avi", "vcodec=mpeg4\npass=2\npasslogfile=" + missing),
              "Cannot read log file " + missing + "-0.log for pass-2 encoding");
}

TEST_F(VideoPathTest, StatisticsFileHasALinePerFrame)
{
    const std::string stats = Folder.Path() + "vstats.log";
    ASSERT_EQ(Convert(Video2s(), Folder.Path() + "stats.avi", "vcodec=mpeg4\npsnr=1\nvstats_file=" + stats), "");
    std::istringstream text(TempFolder::Read(stats));
    int lines = 0;
    for (std::string line; std::getline(text, line);) {
        ++lines;
        int frame = 0, size = 0;
        float quality = 0, psnr = 0, kilobytes = 0, time = 0, rate = 0, average = 0;
        char type = 0;
        // A blank in the format matches any run of blanks, so the padding of the numbers does not
        // matter. The result must be 9, one for each value, so a missing PSNR or type fails here
        // with the line shown.
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "frame= %d q= %f PSNR= %f f_size= %d s_size= %fkB time= %f br= %fkbits/s avg_br= "
                              "%fkbits/s type= %c",
                              &frame, &quality, &psnr, &size, &kilobytes, &time, &rate, &average, &type),
                  9)
            << line;
        // Frame numbers start at 1 and have no gaps, unlike the pass log, which counts from 0.
        EXPECT_EQ(frame, lines);
        EXPECT_GT(size, 0);
        EXPECT_GT(psnr, 20.0f);
        EXPECT_TRUE(type == 'I' || type == 'P' || type == 'B') << line;
        if (lines == 1) {
            // The first picture has no earlier one to be predicted from, so it must be coded on
            // its own.
            EXPECT_EQ(type, 'I');
        }
    }
    EXPECT_EQ(lines, 50);
}

TEST_F(VideoPathTest, RawPictureOutputCarriesEveryPicture)
{
    const std::string output = Folder.Path() + "raw.y4m";
    // No options at all: the y4m name alone has to lead to raw video.
    ASSERT_EQ(Convert(Video2s(), output, ""), "");
    const QJsonObject stream = ProbeVideoStream(output);
    EXPECT_EQ(stream["codec_name"].toString().toStdString(), "rawvideo");
    EXPECT_EQ(stream["nb_read_frames"].toString().toInt(), 50);
}

TEST_F(VideoPathTest, DeinterlacingKeepsTheFrameRate)
{
    const std::string output = Folder.Path() + "progressive.avi";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4\ndeinterlace=1"), "");
    EXPECT_EQ(CountLines("Deinterlacing failed."), 0);
    EXPECT_EQ(FrameCount(output), 50);

    // Packed RGB cannot be deinterlaced: each picture is encoded as it is.
    const std::string rgb = MediaFixture("rgb1s.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                                                       "-c:v", "png", "-pix_fmt", "rgb24"});
    Engine.Reset();
    const std::string asItIs = Folder.Path() + "as-it-is.mkv";
    ASSERT_EQ(Convert(rgb, asItIs, "vcodec=ffv1\npix_fmt=rgb24\ndeinterlace=1"), "");
    // The failure is logged once for each of the 25 pictures of the one-second input, and none of
    // them is lost.
    EXPECT_EQ(CountLines("Deinterlacing failed."), 25);
    // png and ffv1 are both lossless, so equal bytes here show that the failed attempt left the
    // picture untouched.
    EXPECT_EQ(FirstPicture(asItIs), FirstPicture(rgb));
    EXPECT_EQ(FrameCount(asItIs), 25);
}

// Custom hooks

TEST_F(VideoPathTest, CustomHookPaintsEveryFrame)
{
    int calls = 0;
    Engine.Callbacks.CustomHook = [&](TCustomFFmpeg&, TFramePicture& bitmap, int frameNumber, int64_t, bool& update,
                                      bool&) {
        // Counted before the comparison because the frame numbers given to the hook start at 1.
        ++calls;
        EXPECT_EQ(frameNumber, calls);
        ASSERT_EQ(bitmap.Width, 160);
        ASSERT_EQ(bitmap.Height, 120);
        // Three bytes a pixel make 160 * 3 = 480 bytes a row, but a row may be longer in memory.
        // The painting below therefore goes row by row through Stride. A failed ASSERT leaves the
        // hook before anything is written outside the bitmap.
        ASSERT_GE(bitmap.Stride, 480);
        for (int row = 0; row < bitmap.Height; ++row)
            std::fill(bitmap.Bits + row * bitmap.Stride, bitmap.Bits + row * bitmap.Stride + 480, uint8_t{255});
        // The flag comes in as true, so a hook that paints has nothing more to do to have its
        // bitmap used.
        EXPECT_TRUE(update);
    };
    const std::string output = Folder.Path() + "white.mkv";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=ffv1"), "");
    EXPECT_EQ(calls, 50);
    const QByteArray picture = FirstPicture(output);
    ASSERT_EQ(picture.size(), 160 * 120 * 3 / 2);
    // White in the limited range of video has luma 235, not 255. The points are the first sample,
    // one inside (row 80, column 60) and the last.
    for (int i : {0, 80 * 160 + 60, 160 * 120 - 1})
        EXPECT_NEAR(static_cast<uint8_t>(picture[i]), 235, 2);
}

TEST_F(VideoPathTest, ARaisingCustomHookIsLoggedAndLeavesTheFrame)
{
    int calls = 0;
    Engine.Callbacks.CustomHook = [&](TCustomFFmpeg&, TFramePicture& bitmap, int, int64_t, bool&, bool&) {
        ++calls;
        // Paints the bitmap black before raising. The comparison at the end thus shows that the
        // changes of a hook that raised are not carried into the frame.
        std::fill(bitmap.Bits, bitmap.Bits + bitmap.Stride * bitmap.Height, uint8_t{0});
        throw std::runtime_error("hook broke");
    };
    const std::string output = Folder.Path() + "unchanged.mkv";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=ffv1"), "");
    // Raising does not switch this hook off: it is called and logged again for each of the 50
    // frames. A raise in BeforeHook, tested further down, does end the calls.
    EXPECT_EQ(calls, 50);
    EXPECT_EQ(CountLines("Error occurs OnCustomHook: hook broke"), 50);
    EXPECT_EQ(FirstPicture(output), FirstPicture(Video2s()));
}

TEST_F(VideoPathTest, AStoppingCustomHookIsNotCalledAgain)
{
    int calls = 0;
    Engine.Callbacks.CustomHook = [&](TCustomFFmpeg&, TFramePicture&, int, int64_t, bool& update, bool& stop) {
        update = false;
        // Becomes true on the third call. Stopping ends the calls of the hook but not the
        // conversion, so 3 calls go with 50 written frames.
        stop = ++calls == 3;
    };
    const std::string output = Folder.Path() + "stopped.avi";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4"), "");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(FrameCount(output), 50);
}

// Frame-hook libraries

TEST_F(VideoPathTest, HookRangesAreMillisecondPairsSortedByTheirEnd)
{
    struct TCase {
        const char* Text;
        std::vector<std::pair<int64_t, int64_t>> Ranges;
    };
    // Milliseconds become microseconds, so 5000 is kept as 5000000. A start that is no number
    // counts as -1 ms, while a range ending before it starts, one without any number and one
    // without a dash are left out. The last case shows the order: the ends 30, 5 and 12 come back
    // as 5, 12 and 30.
    const TCase cases[] = {
        {"", {}},
        {" 5000-10000 ", {{5000000, 10000000}}},
        {"x-200", {{-1000, 200000}}},
        {"300-100, a-b, 7", {}},
        {"20-30, 1-5,10 - 12", {{1000, 5000}, {10000, 12000}, {20000, 30000}}},
    };
    for (const TCase& c : cases) {
        // Each call replaces the ranges of the case before, so the same engine serves the whole
        // table.
        Engine.SetHookRanges(c.Text);
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const THookRange& range : Engine.HookRanges())
            ranges.emplace_back(range.Start, range.End);
        EXPECT_EQ(ranges, c.Ranges) << c.Text;
    }
}

TEST_F(VideoPathTest, AddFrameHookAnswersWithItsCodes)
{
    const std::string invert = CONVOY_INVERT_HOOK;
    const std::string processOnly = CONVOY_PROCESS_ONLY_HOOK;
    struct TCase {
        TStringList Arguments;
        int Result;
    };
    // The first argument is the library and the others go to its Configure. 0 means the hook was
    // added, -1 that the library could not be loaded, and -2 that there is no library name or a
    // needed function is absent. A refusal by Configure comes back with its own code, here -22.
    const TCase cases[] = {
        {{}, -2},
        {{Folder.Path() + "missing.so"}, -1},
        {{"libm.so.6"}, -2},                      // no Process
        {{processOnly, "1"}, -2},                 // arguments but no Configure
        {{invert, "0", "0", "many", "8"}, -22},   // Configure refuses
        {{processOnly}, 0},
        {{invert, "0", "0", "8", "8"}, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Engine.AddFrameHook(c.Arguments), c.Result) << (c.Arguments.empty() ? "" : c.Arguments.back());
    EXPECT_EQ(Engine.ErrorOf("vhook=" + processOnly + " 1"),
              "Failed to add video hook function: " + processOnly + " 1");
    // No conversion runs here, so the test itself has to free what the accepted hooks hold.
    Engine.FreeMediaResources();
}

TEST_F(VideoPathTest, HookLibraryInvertsItsRegion)
{
    const std::string output = Folder.Path() + "inverted.mkv";
    // The hook's arguments are left, top, width and height: 8 4 16 8 covers columns 8 to 23 and
    // rows 4 to 11. The checks take both inner corners, then the nearest sample to the right
    // (column 24) and the nearest below (row 12), which must be unchanged.
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=ffv1\nvhook=" + std::string(CONVOY_INVERT_HOOK) + " 8 4 16 8"), "");
    const QByteArray before = FirstPicture(Video2s());
    const QByteArray after = FirstPicture(output);
    ASSERT_EQ(after.size(), before.size());
    const auto at = [](const QByteArray& picture, int x, int y) { return static_cast<uint8_t>(picture[y * 160 + x]); };
    EXPECT_EQ(at(after, 8, 4), 255 - at(before, 8, 4));
    EXPECT_EQ(at(after, 23, 11), 255 - at(before, 23, 11));
    EXPECT_EQ(at(after, 24, 11), at(before, 24, 11));
    EXPECT_EQ(at(after, 8, 12), at(before, 8, 12));
}

TEST_F(VideoPathTest, HookRangesLimitTheHookLibrary)
{
    const std::string log = Folder.Path() + "pts.txt";
    // Set before the conversion and still in force during it, since Convert does not reset the
    // engine.
    Engine.SetHookRanges("400-800");
    const std::string output = Folder.Path() + "ranged.avi";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4\nvhook=" + std::string(CONVOY_INVERT_HOOK) + " 0 0 8 8 " + log),
              "");
    std::ifstream in(log);
    std::vector<int64_t> seen;
    for (int64_t pts; in >> pts;)
        seen.push_back(pts);
    // Pictures come every 40 ms and both ends of the range belong to it: 400, 440 and so on to 800
    // ms are (800 - 400) / 40 + 1 = 11 calls of the library.
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.front(), 400000);
    EXPECT_EQ(seen.back(), 800000);
    EXPECT_EQ(FrameCount(output), 50);
}

TEST_F(VideoPathTest, BeforeHookChoosesTheFramesForTheHookLibrary)
{
    const std::string log = Folder.Path() + "chosen.txt";
    int asked = 0;
    Engine.Callbacks.BeforeHook = [&](TCustomFFmpeg&, int64_t pts, int& action) {
        ++asked;
        if (pts >= 1000000)
            throw std::runtime_error("enough");
        // 80000 microseconds are two pictures, so every second one goes to the library. Of the 25
        // pictures before 1 s these are 0, 80 and so on to 960 ms, 13 in all, which is the count
        // expected in the log.
        action = pts % 80000 == 0 ? haContinue : haIgnore;
    };
    const std::string output = Folder.Path() + "chosen.avi";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4\nvhook=" + std::string(CONVOY_INVERT_HOOK) + " 0 0 8 8 " + log),
              "");
    // Asked up to the first frame at 1 s, which raised and stopped the hooks.
    EXPECT_EQ(asked, 26);
    // Logged once, because the hooks are not asked again after the raise; the remaining pictures
    // are still encoded without them.
    EXPECT_EQ(CountLines("Error occurs OnBeforeHook: enough"), 1);
    std::ifstream in(log);
    std::vector<int64_t> seen;
    for (int64_t pts; in >> pts;)
        seen.push_back(pts);
    ASSERT_EQ(seen.size(), 13u);
    for (int64_t pts : seen)
        EXPECT_EQ(pts % 80000, 0) << pts;
    EXPECT_EQ(FrameCount(output), 50);
}

// Filters

TEST_F(VideoPathTest, FilterTextRunsWithTheAutomaticScaler)
{
    const std::string output = Folder.Path() + "filtered.avi";
    // hflip keeps 160x120, so the size of 80x60 has to come from a scaler the engine adds to the
    // graph.
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4\ns=80x60\nvfilters=hflip"), "");
    const QJsonObject stream = ProbeVideoStream(output);
    EXPECT_EQ(stream["width"].toInt(), 80);
    EXPECT_EQ(stream["height"].toInt(), 60);
    EXPECT_EQ(stream["nb_read_frames"].toString().toInt(), 50);

    Engine.Reset();
    const std::string cropped = Folder.Path() + "cropfilter.avi";
    // Without a size option the output takes the size the filter graph delivers.
    ASSERT_EQ(Convert(Video2s(), cropped, "vcodec=mpeg4\nvfilters=crop=96:64:0:0"), "");
    EXPECT_EQ(ProbeVideoStream(cropped)["width"].toInt(), 96);
    EXPECT_EQ(ProbeVideoStream(cropped)["height"].toInt(), 64);
}

TEST_F(VideoPathTest, ResizingFiltersRefusePadBands)
{
    const std::string text = "Cannot enable pad options and the filters which resize frame at the same time. "
                             "(crop, rotate, scale, transpose, etc.)";
    // crop is recognised by its name and refused at once, so the message has no prefix. The pad
    // filter in the next case gets past that check and fails while the graph is built, which puts
    // the prefix before the same text.
    EXPECT_EQ(Convert(Video2s(), Folder.Path() + "a.avi", "vcodec=mpeg4\npadtop=8\nvfilters=crop=96:64:0:0"), text);
    Engine.Reset();
    // A resizing filter the names do not reveal is found when the graph is built.
    EXPECT_EQ(Convert(Video2s(), Folder.Path() + "b.avi", "vcodec=mpeg4\npadtop=8\nvfilters=pad=200:120"),
              "Error opening filters: " + text);
    Engine.Reset();
    EXPECT_EQ(Convert(Video2s(), Folder.Path() + "c.avi", "vcodec=mpeg4\nvfilters=nosuchfilter"),
              "Error opening filters!");
}

// Previews

TEST_F(VideoPathTest, PreviewBitmapsComeAtMostTenTimesASecond)
{
    std::vector<int64_t> stamps;
    Engine.Callbacks.PreviewBitmap = [&](TCustomFFmpeg&, const TFramePicture& bitmap, int frameNumber, int64_t pts) {
        stamps.push_back(pts);
        EXPECT_EQ(bitmap.Width, 160);
        EXPECT_EQ(bitmap.Height, 120);
        EXPECT_GT(frameNumber, 0);
        // Holding up the first one makes the next frame due however fast or
        // slow the machine runs: the previews go on after the first.
        if (stamps.size() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(101));
    };
    // Flag 2 asks for the PreviewBitmap callback and flag 1, in the tests below, for the preview
    // window.
    Engine.SetPreviewFlags(2);
    // Read at the input's own pace, so the run lasts about a second and
    // offers 25 frames.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Convert(Video2s(), Folder.Path() + "preview.avi", "vcodec=mpeg4\nre=1\nt=1"), "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_GE(stamps.size(), 2u);
    // More than 100 ms lie between two previews, so n of them take more than
    // (n - 1) * 100 ms of the run, however long a busy machine makes it.
    const int previews = static_cast<int>(stamps.size());
    EXPECT_LT(std::chrono::milliseconds(100) * (previews - 1), elapsed) << previews << " previews";
    // Frames may be skipped between previews, but those shown come in rising time order and none
    // is shown twice.
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GT(stamps[i], stamps[i - 1]);
    EXPECT_EQ(Engine.PreviewFlags(), 2);
}

TEST_F(VideoPathTest, AClosedPreviewWindowShowsNoMoreFrames)
{
    int shown = 0;
    int closed = 0;
    std::vector<std::string> captions;
    Engine.PreviewWindow.Show = [&](const TFramePicture&, int, int64_t, const std::string& caption) {
        captions.push_back(caption);
        // True for the first frame and false for the second, which is how the window tells that it
        // was closed.
        return ++shown < 2;
    };
    Engine.PreviewWindow.Close = [&] { ++closed; };
    Engine.SetPreviewFlags(1);
    const std::string output = Folder.Path() + "window.avi";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4\nre=1\nt=1"), "");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(closed, 1);
    // Closing clears the window's flag, so no later frame is offered, while the conversion still
    // writes its 25 frames for the one second set by t=1.
    EXPECT_EQ(Engine.PreviewFlags(), 0);
    EXPECT_EQ(captions.front(), "00:00:00.000");
    EXPECT_EQ(FrameCount(output), 25);
    EXPECT_EQ(TPreviewer::Caption(AV_NOPTS_VALUE), "N/A");
    // The time is in microseconds: 3723 s are 1 h, 2 min and 3 s, and the remaining 4000 are 4 ms.
    EXPECT_EQ(TPreviewer::Caption(3723004000), "01:02:03.004");
}

TEST_F(VideoPathTest, AFailingPreviewWindowIsClosedAndTheRunGoesOn)
{
    int closed = 0;
    Engine.PreviewWindow.Show = [](const TFramePicture&, int, int64_t, const std::string&) -> bool {
        throw std::runtime_error("no display");
    };
    Engine.PreviewWindow.Close = [&] { ++closed; };
    Engine.SetPreviewFlags(1);
    const std::string output = Folder.Path() + "nodisplay.avi";
    ASSERT_EQ(Convert(Video2s(), output, "vcodec=mpeg4"), "");
    // The first failure ends the preview just as a closed window does: it is logged once, Close is
    // called once and the flag is cleared.
    EXPECT_EQ(CountLines("Error occurs in the preview window: no display"), 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Engine.PreviewFlags(), 0);
    EXPECT_EQ(FrameCount(output), 50);
}

// Through the component: the custom hook runs on the worker, the preview
// bitmaps arrive on the main thread, which serves them while it waits.
TEST(VideoPathComponent, HooksOnTheWorkerAndPreviewBitmapsOnTheMainThread)
{
    LoadEngineLibraries();
    TempFolder folder;
    // Must come before the encoder starts, as the preview callbacks are handed over to the thread
    // registered here.
    TSyncCall::RegisterMainThread(nullptr);
    const std::thread::id mainThread = std::this_thread::get_id();
    // Atomic because the hook writes them on the worker while this thread waits. The list of
    // preview threads is a plain vector, since its callback is expected on the main thread, which
    // the end of the test checks.
    std::atomic<int> hookCalls{0};
    std::atomic<bool> hookOnMain{false};
    std::atomic<bool> ended{false};
    std::vector<std::thread::id> previewThreads;
    {
        // The block ends the encoder before the main thread is unregistered, so no callback can
        // still look for that thread, and before the results are read.
        TMediaEncoder encoder;
        encoder.OnCustomHook = [&](int index, TBitmap& bitmap, int, int64_t, bool&, bool&) {
            EXPECT_EQ(index, 0);
            EXPECT_EQ(bitmap.Width, 160);
            ++hookCalls;
            hookOnMain = hookOnMain || std::this_thread::get_id() == mainThread;
        };
        encoder.OnPreviewBitmap = [&](int index, const TBitmap& bitmap, int, int64_t) {
            EXPECT_EQ(index, 0);
            EXPECT_EQ(bitmap.Height, 120);
            previewThreads.push_back(std::this_thread::get_id());
        };
        encoder.OnTerminate = [&](int index, bool finished, bool exception, const std::string& message,
                                  TFailureCause) {
            EXPECT_TRUE(finished) << message;
            EXPECT_FALSE(exception) << message;
            // The callback comes with index 0 for the one job and with -1 for the run as a whole;
            // the test waits for the latter. The flag is set before the waiters are woken, or they
            // could look at it too early and go back to waiting.
            if (index == -1) {
                ended = true;
                TSyncCall::NotifyWaiters();
            }
        };
        encoder.SetPreviewBitmap(true);
        const int index = encoder.QueueInput(Video2s());
        ASSERT_EQ(index, 0) << encoder.LastErrMsg();
        TOutputOptions out;
        out.VideoCodec = "mpeg4";
        out.CustomHook = true;
        ASSERT_TRUE(encoder.AssignOutput(index, folder.Path() + "component.avi", &out)) << encoder.LastErrMsg();
        encoder.StartTasks(1);
        // Waiting has to serve calls meanwhile: the preview bitmaps run on this very thread, and a
        // plain blocking wait would leave them undelivered. The limit of 60 s turns a stuck run
        // into a failed test.
        EXPECT_TRUE(TSyncCall::WaitWhileServing([&] { return ended.load(); }, std::chrono::seconds(60)));
    }
    TSyncCall::UnregisterMainThread();
    EXPECT_EQ(hookCalls, 50);
    EXPECT_FALSE(hookOnMain);
    // How many previews arrive depends on the speed of the machine, so at least one is asked for,
    // while the hook must have seen all 50 frames.
    ASSERT_GE(previewThreads.size(), 1u);
    for (const std::thread::id& id : previewThreads)
        EXPECT_EQ(id, mainThread);
    EXPECT_EQ(FrameCount(folder.Path() + "component.avi"), 50);
}
