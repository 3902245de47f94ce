/*
 * Feeds option lines to an FFmpeg engine and checks what comes back: an error text, changed
 * settings or logged messages. Most single options are rows of one table, and each row runs on an
 * engine of its own so that nothing carries over. The remaining tests use the fixture's engine or
 * static helpers to cover phases, reset, format lookup, map limits and hook argument splitting.
 * The last test crosses the option names with malformed values and accepts just two kinds of
 * exception.
 */
#include "EngineTestSupport.h"

#include "engine/FFmpegException.h"
#include "util/Assert.h"
#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include <functional>

namespace {

using TCheck = std::function<void(const TTestEngine&)>;

// One table row. Text may hold several option lines, which matters where a later line builds on an
// earlier one, as cropping does on the frame size.
struct TOptionCase {
    std::string Text;
    std::string Error;  // empty: no error
    // Takes the engine after the lines were applied. A nullptr here makes an empty function, which
    // the loop tests for before calling; rows that expect an error use it.
    TCheck Check;
};

// Builds "1,2,3" for a count of 3. The number at index i is i + 1, so a matrix check can tell from
// a value which position it came from.
std::string Numbers(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            text += ',';
        text += std::to_string(i);
    }
    return text;
}

const TFFmpegSettings& Of(const TTestEngine& e)
{
    return e.Settings();
}

// Compared as a whole message, so the b=64 and ab=96 rows depend on this exact wording.
const char* const WarnLowBitrate =
    "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";

// Option lines applied to a fresh engine, with the error they raise or the
// settings they leave.
std::vector<TOptionCase> OptionCases()
{
    // A failing ASSERT inside a check returns from that lambda alone, so the remaining rows still
    // run. The first rows also pin down name matching: a blank before the first line's name is
    // ignored, but a blank before a later line's name keeps the option from being applied. Names
    // are case-sensitive, and an unknown name raises no error.
    return {
        // Flags, line splitting and name matching
        {"vn", "", [](auto& e) { EXPECT_TRUE(Of(e).VideoDisable); }},
        {"vn=0", "", [](auto& e) { EXPECT_FALSE(Of(e).VideoDisable); }},
        {"vn=", "", [](auto& e) { EXPECT_TRUE(Of(e).VideoDisable); }},
        {"vn=1\r\nan=1\rsn=1\n", "", [](auto& e) {
             // The three lines end in CR LF, a lone CR and a lone LF, so each flag proves that one
             // kind of line end was recognised.
             EXPECT_TRUE(Of(e).VideoDisable);
             EXPECT_TRUE(Of(e).AudioDisable);
             EXPECT_TRUE(Of(e).SubtitleDisable);
         }},
        {"vn=1\n acodec=mp3", "", [](auto& e) { EXPECT_EQ(Of(e).AudioCodecName, ""); }},
        {" acodec=mp3\nvn=1", "", [](auto& e) { EXPECT_EQ(Of(e).AudioCodecName, "mp3"); }},
        {"VN=1\nnosuchoption=3", "", [](auto& e) { EXPECT_FALSE(Of(e).VideoDisable); }},
        {"copyts=0", "", [](auto& e) { EXPECT_TRUE(Of(e).CopyTS); }},
        {"xerror=0", "", [](auto& e) { EXPECT_TRUE(Of(e).ExitOnError); }},
        {"threads=2", "TODO: option - threads", nullptr},
        {"y", "", [](auto& e) { EXPECT_TRUE(e.Logged(elInfo, "Do nothing: option - y")); }},
        {"benchmark=1", "", [](auto& e) { EXPECT_TRUE(e.Logged(elInfo, "Do nothing: option - benchmark")); }},
        // Numbers
        {"ar=22050\nac=6\nvol=$200\nfs=12345678901", "", [](auto& e) {
             // A leading $ marks a hexadecimal number, so $200 is 2 * 256 = 512. The file size
             // limit is above the 32-bit range and must be held in 64 bits.
             EXPECT_EQ(Of(e).AudioSampleRate, 22050);
             EXPECT_EQ(Of(e).AudioChannels, 6);
             EXPECT_EQ(Of(e).AudioVolume, 512);
             EXPECT_EQ(Of(e).LimitFileSize, 12345678901LL);
         }},
        {"ar=0\nac=-1", "", [](auto& e) {
             // Zero and negative values raise no error but are not stored either; the settings
             // read 44100 and 2.
             EXPECT_EQ(Of(e).AudioSampleRate, 44100);
             EXPECT_EQ(Of(e).AudioChannels, 2);
         }},
        {"ar=44.1k", "'44.1k' is not a valid integer value", nullptr},
        {"vframes=", "'' is not a valid integer value", nullptr},
        {"dts_delta_threshold=2.5\nmuxpreload=0.25\naq=-3", "", [](auto& e) {
             // Fractions need a point, as the 0,5 row shows. A negative aq is accepted, whereas
             // qscale is held to a range above 0 and up to 255 inclusive.
             EXPECT_DOUBLE_EQ(Of(e).DtsDeltaThreshold, 2.5);
             EXPECT_DOUBLE_EQ(Of(e).MuxPreload, 0.25);
             EXPECT_FLOAT_EQ(Of(e).AudioQScale, -3.0f);
         }},
        {"muxdelay=0,5", "'0,5' is not a valid floating point value", nullptr},
        {"qscale=0", "qscale must be > 0.0 and <= 255", nullptr},
        {"qscale=256", "qscale must be > 0.0 and <= 255", nullptr},
        {"qscale=255", "", [](auto& e) { EXPECT_FLOAT_EQ(Of(e).VideoQScale, 255.0f); }},
        {"pass=3", "pass number can be only 1 or 2", nullptr},
        {"pass=2\npasslogfile=/tmp/log", "", [](auto& e) {
             EXPECT_EQ(Of(e).DoPass, 2);
             EXPECT_EQ(Of(e).PassLogFileName, "/tmp/log");
         }},
        // Bit rates through the codec option contexts
        {"b=64", "", [](auto& e) {
             // Bit rates live in a codec context per media type, not in the settings. The low
             // value is stored as given; the warning does not reject it.
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->bit_rate, 64);
             EXPECT_TRUE(e.Logged(elWarning, WarnLowBitrate));
         }},
        {"b=64000", "", [](auto& e) { EXPECT_TRUE(e.Lines.empty()); }},
        {"vb=0", "", [](auto& e) {  // no target rate: constant quality
             // Zero is exempt from the low bit rate warning, so the log must stay empty.
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->bit_rate, 0);
             EXPECT_TRUE(e.Lines.empty());
         }},
        {"ab=96000", "", [](auto& e) {
             // The second check makes sure the audio rate did not end up in the video context as
             // well.
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_AUDIO)->bit_rate, 96000);
             EXPECT_NE(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->bit_rate, 96000);
         }},
        {"ab=96", "", [](auto& e) { EXPECT_TRUE(e.Logged(elWarning, WarnLowBitrate)); }},
        // Frame geometry
        {"s=321x240", "Frame size must be a multiple of 2", nullptr},
        {"s=big", "Incorrect frame size", nullptr},
        {"s=vga", "", [](auto& e) {
             EXPECT_EQ(Of(e).FrameWidth, 640);
             EXPECT_EQ(Of(e).FrameHeight, 480);
         }},
        {"r=ntsc", "", [](auto& e) {
             // The rate is kept as an exact fraction, about 29.97, since a rounded decimal would
             // drift.
             EXPECT_EQ(Of(e).FrameRate.num, 30000);
             EXPECT_EQ(Of(e).FrameRate.den, 1001);
         }},
        {"r=fast", "Incorrect frame rate", nullptr},
        {"aspect=16:0", "Incorrect aspect ratio specification.", nullptr},
        {"aspect=x:3", "Incorrect aspect ratio specification.", nullptr},
        {"aspect=wide", "Incorrect aspect ratio specification.", nullptr},
        {"aspect=1.7777", "", [](auto& e) { EXPECT_DOUBLE_EQ(Of(e).FrameAspectRatio, 1.7777); }},
        {"aspect=4:3", "", [](auto& e) { EXPECT_DOUBLE_EQ(Of(e).FrameAspectRatio, 4.0 / 3.0); }},
        {"s=640x480\ncroptop=10\ncropbottom=-1\ncropleft=20", "", [](auto& e) {
             // Cropping shrinks the frame size already set, so the s line has to come first: 480 -
             // 10 = 470 and 640 - 20 = 620. The bottom band of -1 becomes 0. Bands that leave no
             // picture, such as 240 + 240 out of 480, are an error in the next rows.
             EXPECT_EQ(Of(e).FrameTopBand, 10);
             EXPECT_EQ(Of(e).FrameBottomBand, 0);
             EXPECT_EQ(Of(e).FrameHeight, 470);
             EXPECT_EQ(Of(e).FrameLeftBand, 20);
             EXPECT_EQ(Of(e).FrameWidth, 620);
         }},
        {"s=640x480\ncroptop=240\ncropbottom=240",
         "Vertical crop dimensions are outside the range of the original image.\n"
         "Remember to crop first and scale second.",
         nullptr},
        {"s=640x480\ncropright=640",
         "Horizontal crop dimensions are outside the range of the original image.\n"
         "Remember to crop first and scale second.",
         nullptr},
        {"padtop=8\npadleft=-2", "", [](auto& e) {
             // Negative padding becomes 0, like a negative crop. The padcolor rows below expect Y,
             // U, V and read the low byte as red: $0000FF gives a luma of 0.299 * 255, about 76,
             // and a V at its maximum of 255.
             EXPECT_EQ(Of(e).FramePadTop, 8);
             EXPECT_EQ(Of(e).FramePadLeft, 0);
         }},
        {"padcolor=0", "", [](auto& e) { EXPECT_EQ(Of(e).PadColor, (std::array<int, 3>{0, 128, 128})); }},
        {"padcolor=$FFFFFF", "", [](auto& e) { EXPECT_EQ(Of(e).PadColor, (std::array<int, 3>{255, 128, 128})); }},
        {"padcolor=$0000FF", "", [](auto& e) { EXPECT_EQ(Of(e).PadColor, (std::array<int, 3>{76, 85, 255})); }},
        {"pix_fmt=yuv422p", "", [](auto& e) { EXPECT_EQ(Of(e).FramePixFmt, AV_PIX_FMT_YUV422P); }},
        {"pix_fmt=yuv999", "Unknown pixel format requested: yuv999", nullptr},
        {"pix_fmt=list", "", [](auto& e) {
             // One heading line plus one line per pixel format. The count is asserted first
             // because the next checks index into the lines.
             ASSERT_EQ(e.Lines.size(), static_cast<size_t>(AV_PIX_FMT_NB + 1));
             EXPECT_EQ(e.Lines[0].second, "name nb_components nb_bits");
             EXPECT_EQ(e.Lines[1].second, "yuv420p           3         12");
         }},
        {"sample_fmt=fltp", "", [](auto& e) { EXPECT_EQ(Of(e).AudioSampleFmt, AV_SAMPLE_FMT_FLTP); }},
        {"sample_fmt=nonsense", "", [](auto& e) { EXPECT_EQ(Of(e).AudioSampleFmt, AV_SAMPLE_FMT_NONE); }},
        {"sample_fmt=list", "", [](auto& e) {
             ASSERT_EQ(e.Lines.size(), static_cast<size_t>(AV_SAMPLE_FMT_NB + 1));
             EXPECT_EQ(e.Lines[0].first, elInfo);
             EXPECT_EQ(e.Lines[2].second.substr(0, 3), "s16");
         }},
        // Matrices
        {"intra_matrix=" + Numbers(63), "Syntax error in matrix \"" + Numbers(63) + "\" at coeff 62", nullptr},
        {"intra_matrix=" + Numbers(64), "", [](auto& e) {
             // A matrix is 8x8, so 64 numbers are needed. With 63, the error names coeff 62, the
             // zero-based index of the last number present.
             ASSERT_EQ(Of(e).IntraMatrix.size(), 64u);
             EXPECT_EQ(Of(e).IntraMatrix[63], 64);
         }},
        {"inter_matrix=" + Numbers(65), "", [](auto& e) {
             // The 65th number is dropped without an error, and the intra matrix must stay
             // untouched.
             ASSERT_EQ(Of(e).InterMatrix.size(), 64u);
             EXPECT_EQ(Of(e).InterMatrix[0], 1);
             EXPECT_EQ(Of(e).InterMatrix[63], 64);
             EXPECT_TRUE(Of(e).IntraMatrix.empty());
         }},
        // Codec names and tags
        {"vcodec=copy\nacodec=libmp3lame\nscodec=", "", [](auto& e) {
             // The word copy sets the stream copy flag and is not kept as a codec name.
             EXPECT_TRUE(Of(e).VideoStreamCopy);
             EXPECT_EQ(Of(e).VideoCodecName, "");
             EXPECT_EQ(Of(e).AudioCodecName, "libmp3lame");
             EXPECT_FALSE(Of(e).AudioStreamCopy);
         }},
        {"acodec=copy\nacodec=mp2", "", [](auto& e) {
             // Naming a codec after copy sets the name but does not clear the flag, so both are
             // set.
             EXPECT_TRUE(Of(e).AudioStreamCopy);
             EXPECT_EQ(Of(e).AudioCodecName, "mp2");
         }},
        {"vtag=divx\natag=mp4a", "", [](auto& e) {
             // The first character goes into the lowest byte: d, i, v, x are 0x64, 0x69, 0x76,
             // 0x78, which reads 0x78766964.
             EXPECT_EQ(Of(e).VideoCodecTag, 0x78766964u);
             EXPECT_EQ(Of(e).AudioCodecTag, 0x6134706Du);
         }},
        {"vtag=div", "video tag parameter must be 4 chars (FFmpeg, line 4959)", nullptr},
        {"atag=", "audio tag parameter must be 4 chars (FFmpeg, line 4943)", nullptr},
        {"stag=tx3g5", "subtitle tag parameter must be 4 chars (FFmpeg, line 5028)", nullptr},
        // Formats
        {"f=matroska", "", [](auto& e) {
             // The f option looks the name up as both an output and an input format and fills both
             // settings, unlike the two setters tested further down.
             ASSERT_NE(Of(e).FileOFormat, nullptr);
             EXPECT_STREQ(Of(e).FileOFormat->name, "matroska");
             ASSERT_NE(Of(e).FileIFormat, nullptr);
         }},
        {"f=mp3\nf=nosuch", "Unknown input or output format: nosuch", nullptr},
        {"f=pgmyuv", "", [](auto& e) {
             // The old name is replaced by image2, and the flag is what remembers that pgmyuv was
             // asked for.
             EXPECT_TRUE(Of(e).PGMYUVCompatMode);
             EXPECT_STREQ(Of(e).FileOFormat->name, "image2");
             EXPECT_TRUE(e.Logged(elInfo, "pgmyuv format is deprecated, use image2"));
         }},
        // Durations and dates
        {"t=00:01:05.5\nss=3\nitsoffset=-1.5", "", [](auto& e) {
             // Durations are stored in microseconds: 1 min 5.5 s is 65500000. The total output
             // duration is in milliseconds, hence 65500.
             EXPECT_EQ(Of(e).RecordingTime, 65500000);
             EXPECT_EQ(e.TotalOutputDuration(), 65500);
             EXPECT_EQ(Of(e).StartTime, 3000000);
             // A negative offset is valid. The timestamp row below is in whole seconds, and its .6
             // s rounds up from 1577836800 to 1577836801.
             EXPECT_EQ(Of(e).InputTSOffset, -1500000);
         }},
        {"t=soon", "Invalid duration specification for t: soon", nullptr},
        {"timestamp=2020-01-01T00:00:00.6Z", "", [](auto& e) { EXPECT_EQ(Of(e).RecTimestamp, 1577836801); }},
        {"timestamp=yesterday", "Invalid date specification for timestamp: yesterday", nullptr},
        // Maps, scales and metadata
        {"map=0.1\nmap=0x1.2:0.0\nmap_meta_data=1:0", "", [](auto& e) {
             ASSERT_EQ(Of(e).StreamMaps.size(), 2u);
             const TStreamMap& first = Of(e).StreamMaps[0];
             // Without a part after the colon, a map syncs to its own stream, so 0.1 gives 0, 1
             // for both pairs.
             EXPECT_EQ(std::vector<int>({first.FileIndex, first.StreamIndex, first.SyncFileIndex, first.SyncStreamIndex}),
                       std::vector<int>({0, 1, 0, 1}));
             const TStreamMap& second = Of(e).StreamMaps[1];
             // The file index may be written in hexadecimal, and the part after the colon names
             // the sync stream.
             EXPECT_EQ(std::vector<int>({second.FileIndex, second.StreamIndex, second.SyncFileIndex,
                                         second.SyncStreamIndex}),
                       std::vector<int>({1, 2, 0, 0}));
             ASSERT_EQ(Of(e).MetaDataMaps.size(), 1u);
             // The output file comes before the colon and the input file after it.
             EXPECT_EQ(Of(e).MetaDataMaps[0].OutFile, 1);
             EXPECT_EQ(Of(e).MetaDataMaps[0].InFile, 0);
         }},
        {"itsscale=1:2.5", "", [](auto& e) { EXPECT_DOUBLE_EQ(Of(e).InputTSScale[1], 2.5); }},
        {"itsscale=20:1", "stream index over MAX_STREAMS(20)", nullptr},
        {"itsscale=-1:1", "stream index over MAX_STREAMS(20)", nullptr},
        {"metadata=title=A=B\nmetadata=year=", "", [](auto& e) {
             ASSERT_EQ(Of(e).Metadata.size(), 2u);
             // The split is at the first equals sign, so the value may contain more of them. An
             // empty value is kept as an entry.
             EXPECT_EQ(Of(e).Metadata[0], (std::pair<std::string, std::string>("title", "A=B")));
             EXPECT_EQ(Of(e).Metadata[1], (std::pair<std::string, std::string>("year", "")));
         }},
        {"metadata=title", "Missing =", nullptr},
        // Bitstream filters
        {"vbsf=h264_mp4toannexb\nabsf=aac_adtstoasc=x\nsbsf==ignored", "", [](auto& e) {
             // Text after an equals sign is the filter's arguments. An empty filter name, as in
             // the sbsf line, adds nothing and raises no error.
             ASSERT_EQ(Of(e).VideoBitstreamFilters.size(), 1u);
             EXPECT_EQ(Of(e).VideoBitstreamFilters[0].Name, "h264_mp4toannexb");
             ASSERT_EQ(Of(e).AudioBitstreamFilters.size(), 1u);
             EXPECT_EQ(Of(e).AudioBitstreamFilters[0].Args, "x");
             EXPECT_TRUE(Of(e).SubtitleBitstreamFilters.empty());
         }},
        {"vbsf=remove_extradata", "Unknown bitstream filter remove_extradata", nullptr},
        // Video path settings
        {"vfilters=scale=320:240\nvfilters=", "", [](auto& e) { EXPECT_EQ(Of(e).VFilters, "scale=320:240"); }},
        {"vhook=hook.so|a b", "Failed to add video hook function: hook.so|a b", nullptr},
        {"vstats", "", [](auto& e) {
             const std::string& name = Of(e).VStatsFilename;
             const std::string folder = TFileUtils::ExtractFilePath(TlxUtils::ProgramFileName());
             // The middle of the name holds the time of day and changes per run, so just the
             // length, the folder with its 7-character prefix and the ending are compared. The
             // length is asserted before the name is cut.
             ASSERT_EQ(name.size(), folder.size() + std::string("vstats_hhnnss.log").size());
             EXPECT_EQ(name.substr(0, folder.size() + 7), folder + "vstats_");
             EXPECT_TRUE(TStrUtils::EndsWith(name, ".log"));
         }},
        // The log level
        {"loglevel=Debug", "", [](auto& e) { EXPECT_EQ(e.LogLevel(), elDebug); }},
        {"loglevel=20", "", [](auto& e) { EXPECT_EQ(e.LogLevel(), elError); }},
        {"loglevel=-8", "", [](auto& e) { EXPECT_EQ(e.LogLevel(), elQuiet); }},
        {"loglevel=loud", "'loud' is not a valid integer value", nullptr},
        // Options of the other phases are left for their phase
        {"vpre=nosuchpreset\nnewvideo", "", [](auto& e) { EXPECT_TRUE(e.Lines.empty()); }},
    };
}

}  // namespace

TEST_F(EngineTest, OptionLinesSetTheirSettingsOrFailWithTheirText)
{
    for (const TOptionCase& row : OptionCases()) {
        SCOPED_TRACE(row.Text);
        // A new engine per row keeps a setting from one row out of the next.
        TTestEngine engine;
        EXPECT_EQ(engine.ErrorOf(row.Text), row.Error);
        if (row.Check)
            row.Check(engine);
    }
    // Rows such as loglevel=-8 change the log level, so it is put back to info after the loop.
    Engine.SetLogLevelByName("info");
}

TEST_F(EngineTest, PhasesApplyOnlyTheirOwnOptions)
{
    // The phase is the second argument. Each text holds vn=1 beside an option of the phase under
    // test: the error proves that option was acted on, and the flag that vn was passed over.
    EXPECT_EQ(Engine.ErrorOf("vn=1\nnewvideo", opNewStreams), "At least one output file must be specified");
    EXPECT_FALSE(Engine.Settings().VideoDisable);
    EXPECT_EQ(Engine.ErrorOf("vn=1\napre=missing", opPresets), "Preset \"missing\" not found");
    EXPECT_FALSE(Engine.Settings().VideoDisable);
}

TEST_F(EngineTest, ResetRestoresTheDefaults)
{
    // Touches the settings, a codec context and the lists, so the reset has something to clear in
    // each. The assert makes sure the values were accepted first.
    ASSERT_EQ(Engine.ErrorOf("s=640x480\nvcodec=libx264\nb=500000\nmap=0.0\nvbsf=null"), "");
    Engine.Reset();
    const TFFmpegSettings& s = Engine.Settings();
    EXPECT_EQ(s.FrameWidth, 0);
    EXPECT_EQ(s.VideoCodecName, "");
    EXPECT_TRUE(s.StreamMaps.empty());
    EXPECT_TRUE(s.VideoBitstreamFilters.empty());
    // The largest value means no time limit.
    EXPECT_EQ(s.RecordingTime, INT64_MAX);
    EXPECT_EQ(s.PadColor, (std::array<int, 3>{16, 128, 128}));
    EXPECT_EQ(s.SwsFlags, SWS_BICUBIC);
    EXPECT_TRUE(Engine.GenericOptions().Names().empty());
    // Compares with the value set above and not with a fixed default, which belongs to the FFmpeg
    // library.
    EXPECT_NE(Engine.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->bit_rate, 500000);
}

TEST(FrameHookArguments, SplitAtBarsElseBlanksIntoAtMost64Words)
{
    // Once a bar is present, blanks no longer separate, so "a b" stays one word. Without bars, a
    // run of blanks counts as one separator.
    EXPECT_EQ(TCustomFFmpeg::SplitHookArguments("hook.so|-t|a b"), (TStringList{"hook.so", "-t", "a b"}));
    EXPECT_EQ(TCustomFFmpeg::SplitHookArguments("hook.so  -t  x"), (TStringList{"hook.so", "-t", "x"}));
    std::string many;
    // Makes w0 to w69, six words over the limit; the words from w64 on are dropped.
    for (int i = 0; i < 70; ++i) {
        many += 'w';
        many += std::to_string(i);
        many += ' ';
    }
    const TStringList words = TCustomFFmpeg::SplitHookArguments(many);
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words.back(), "w63");
}

TEST_F(EngineTest, TheRecordsFormatsAreLookedUpAsInputOrOutputOnly)
{
    // Setting the input format must leave the output format null, and ipod suits the failing case
    // below because FFmpeg can write it but has no input format of that name.
    EXPECT_NO_THROW(Engine.SetInputFormat("wav"));
    EXPECT_NE(Engine.Settings().FileIFormat, nullptr);
    EXPECT_EQ(Engine.Settings().FileOFormat, nullptr);
    EXPECT_NO_THROW(Engine.SetOutputFormat("ipod"));
    ASSERT_NE(Engine.Settings().FileOFormat, nullptr);
    EXPECT_STREQ(Engine.Settings().FileOFormat->name, "ipod");

    for (const auto& [call, expected] : std::vector<std::pair<std::function<void()>, std::string>>{
             {[this] { Engine.SetInputFormat("ipod"); }, "Unknown input format: ipod"},
             {[this] { Engine.SetOutputFormat("nosuch"); }, "Unknown output format: nosuch"},
         }) {
        try {
            call();
            // Reached only if the call did not throw; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << expected;
        } catch (const FFmpegException& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

TEST_F(EngineTest, MapsBeyondTheirTablesAreIgnoredWithAWarning)
{
    // One line more than each table holds, so exactly one map of each kind is dropped.
    std::string text;
    for (int i = 0; i < MaxStreamMaps + 1; ++i)
        text += "map=0.0\n";
    for (int i = 0; i < MaxMetaDataMaps + 1; ++i)
        text += "map_meta_data=0:0\n";
    EXPECT_EQ(Engine.ErrorOf(text), "");
    EXPECT_EQ(Engine.Settings().StreamMaps.size(), static_cast<size_t>(MaxStreamMaps));
    EXPECT_EQ(Engine.Settings().MetaDataMaps.size(), static_cast<size_t>(MaxMetaDataMaps));
    // The warning quotes the dropped line's value along with the limit.
    EXPECT_TRUE(Engine.Logged(elWarning, "Stream map ignored, at most 400 are allowed: 0.0"));
    EXPECT_TRUE(Engine.Logged(elWarning, "Metadata map ignored, at most 20 are allowed: 0:0"));
}

TEST_F(EngineTest, MalformedValuesOfEveryOptionFailCleanly)
{
    const TStringList names = TCustomFFmpeg::OptionNames();
    // Guards against an empty or cut-down name list, with which the loops below would pass while
    // testing little.
    ASSERT_GT(names.size(), 100u);
    // Includes numbers beyond 64 bits and beyond a double, a hexadecimal mark with no digits, a
    // control character and negative indexes.
    const TStringList values = {"", "0", "-5", "abc", "99999999999999999999", "$", "1.5e999", "=x",
                                "1:2:3.4.5", " 7 ", "\x01", "list", "-1:-1", "0x7fffffff"};
    for (const std::string& name : names)
        for (const std::string& value : values) {
            SCOPED_TRACE(name + "=" + value);
            TTestEngine engine;
            try {
                // Sets the option directly, without going through line splitting. Success and the
                // two caught exceptions are all accepted; an exception of another type leaves the
                // loops and fails the test.
                engine.SetOption(name, value);
            } catch (const FFmpegException&) {
            } catch (const EAssertionFailed&) {
            }
        }
    // The loglevel option may have been among those tried, so the level is set back to info.
    Engine.SetLogLevelByName("info");
}
