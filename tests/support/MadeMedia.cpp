/*
 * Makes media fixtures either by running ffmpeg or by patching the bytes of an existing clip or
 * photo. Both ways write a temporary file beside the target and pass it to Publish, which renames
 * it over the target or links it in only if the name is still free. MakeInto is the common path of
 * the ffmpeg cases. The functions that return a path do nothing when the target exists; otherwise
 * they report a failure as a non-fatal test failure and still return the path, so a caller may
 * hold the name of a file that was not made.
 */
#include "support/MadeMedia.h"

#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace {

// The name stays in the target's folder because rename and link cannot cross file systems. The
// process id keeps parallel programs apart, and the target's name comes last so that the extension
// survives, from which ffmpeg picks the output format: clip.mp4 made by process 412 becomes
// tmp-412-clip.mp4.
std::filesystem::path TemporaryFor(const std::filesystem::path& target)
{
    return target.parent_path() / ("tmp-" + std::to_string(::getpid()) + "-" + target.filename().string());
}

enum class TPublish { Replace, KeepExisting };

// A file made once for many tests is never replaced once it is there: test
// programs run side by side make the same fixture at the same time, and one
// that already took the first copy's size and time must keep seeing them.
void Publish(const std::filesystem::path& temporary, const std::filesystem::path& target,
             TPublish how = TPublish::KeepExisting)
{
    std::error_code error;
    if (how == TPublish::Replace) {
        std::filesystem::rename(temporary, target, error);
        return;
    }
    // link() fails where the name is taken; the first copy stays.
    ::link(temporary.c_str(), target.c_str());
    // After a successful link both names lead to the same file, so this removes only the spare
    // name; after a failed one it drops the losing copy.
    std::filesystem::remove(temporary, error);
}

bool MakeInto(const std::filesystem::path& target, const std::vector<std::string>& arguments, std::string* errors,
              TPublish how)
{
    const std::filesystem::path temporary = TemporaryFor(target);
    // Without -nostdin ffmpeg could read the test's terminal; -y lets it overwrite a temporary
    // left by an earlier run. The output name has to come after the caller's options, since ffmpeg
    // applies options to the file that follows them.
    std::vector<std::string> all{"-nostdin", "-y", "-v", "error"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(temporary.string());
    const TToolResult made = RunTool("ffmpeg", all);
    if (errors)
        *errors = made.Errors;
    // This covers -1 too, a tool that did not start or was killed. A partly written temporary is
    // removed and the target is left untouched.
    if (made.ExitCode != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    Publish(temporary, target, how);
    return true;
}

} // namespace

bool MakeMediaFile(const std::filesystem::path& target, const std::vector<std::string>& arguments,
                   std::string* errors)
{
    return MakeInto(target, arguments, errors, TPublish::Replace);
}

bool MakeMediaFileOnce(const std::filesystem::path& target, const std::vector<std::string>& arguments,
                       std::string* errors)
{
    return MakeInto(target, arguments, errors, TPublish::KeepExisting);
}

std::string MadeMedia(const std::filesystem::path& folder, const std::string& name,
                      const std::vector<std::string>& arguments)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / name;
    if (std::filesystem::exists(target))
        return target.string();
    std::string errors;
    EXPECT_TRUE(MakeMediaFileOnce(target, arguments, &errors)) << target << ": " << errors;
    return target.string();
}

std::string MadeTurnedClip(const std::string& plain, const std::filesystem::path& target, int width, int height,
                           int degrees)
{
    if (std::filesystem::exists(target))
        return target.string();
    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The matrix follows the header's version, flags, times and sizes.
    const size_t box = bytes.find("tkhd");
    // The version byte follows the four letters of the box type. Version 0 has 24 bytes of
    // version, flags, times, id and duration, then 16 of other fields, so the matrix starts 40
    // bytes on; version 1 has 64-bit times and duration, 12 bytes more, hence 52. A missing or
    // cut-off box gives the end of the data, which fails the next check.
    size_t at = box == std::string::npos || box + 4 >= bytes.size() ? bytes.size()
                                                                     : box + 4 + (bytes[box + 4] == 1 ? 52 : 40);
    const bool found = at + 9 * 4 <= bytes.size();
    EXPECT_TRUE(found) << plain << ": no track header";
    if (!found)
        return target.string();
    // a b u c d v x y w: 16.16 fixed point, u v w 2.30.
    const int a = degrees == 180 ? -1 : 0, b = degrees == 90 ? 1 : degrees == 270 ? -1 : 0;
    const int c = -b, d = a;
    // The turn about the origin moves the picture to negative coordinates, and x and y shift it
    // back. For 90 degrees a point (px, py) goes to (height - py, px): in a 1920x1080 clip the top
    // left corner lands at (1080, 0), the top right of the turned picture.
    const int x = degrees == 90 ? height : degrees == 180 ? width : 0;
    const int y = degrees == 180 ? height : degrees == 270 ? width : 0;
    const int64_t matrix[9] = {a * 65536LL, b * 65536LL, 0, c * 65536LL, d * 65536LL, 0, x * 65536LL, y * 65536LL,
                               1LL << 30};
    // Values go out high byte first; the unsigned cast keeps the two's complement of negative
    // ones, so -65536 becomes FF FF 00 00. Overwriting in place keeps the file's length, and with
    // it the offsets stored elsewhere in the clip.
    for (const int64_t value : matrix)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes[at++] = static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    const std::filesystem::path temporary = TemporaryFor(target);
    std::ofstream(temporary, std::ios::binary) << bytes;
    Publish(temporary, target);
    return target.string();
}

std::string MadeTurnedPhoto(const std::string& plain, const std::filesystem::path& target, int degrees)
{
    if (std::filesystem::exists(target))
        return target.string();
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool jpeg = bytes.size() > 2 && bytes.compare(0, 2, "\xFF\xD8") == 0;
    EXPECT_TRUE(jpeg) << plain << ": no JPEG";
    if (!jpeg)
        return target.string();
    // The orientation values of the turns: 6 (90), 3 (180), 8 (270).
    const char orientation = degrees == 90 ? 6 : degrees == 180 ? 3 : 8;
    // Big-endian TIFF header, one directory of one entry (tag 0x0112, a
    // SHORT), no next directory.
    const std::string tiff("MM\x00\x2A\x00\x00\x00\x08"
                           "\x00\x01"
                           "\x01\x12\x00\x03\x00\x00\x00\x01\x00",
                           19);
    // The orientation byte completes the 16-bit value. Of the six zeros after it, two fill up the
    // entry's four-byte value field and four are the empty offset of the next directory. The
    // explicit lengths 6 and 19 are needed because the literals contain zero bytes.
    const std::string payload = std::string("Exif\0\0", 6) + tiff + orientation + std::string(6, '\0');
    // A JPEG segment's length counts its own two bytes but not the marker: 6 + 19 + 1 + 6 = 32
    // bytes of payload give 34, written as 00 22.
    const size_t length = payload.size() + 2;
    const std::string segment = std::string("\xFF\xE1") + static_cast<char>(length >> 8) +
                                static_cast<char>(length & 0xFF) + payload;
    const std::filesystem::path temporary = TemporaryFor(target);
    // The segment goes directly behind the two-byte start marker; the rest of the photo follows
    // unchanged.
    std::ofstream(temporary, std::ios::binary) << bytes.substr(0, 2) << segment << bytes.substr(2);
    Publish(temporary, target);
    return target.string();
}
