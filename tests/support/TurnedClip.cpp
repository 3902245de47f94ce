/*
 * Copies an MP4 clip and overwrites the display matrix in its track header, leaving the other
 * bytes as they were. The checks come before anything is written, so a clip without room for the
 * matrix leaves no file behind. The result is then put in place by a rename within the target's
 * folder.
 */
#include "support/TurnedClip.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

bool WriteTurnedClip(const std::string& plain, const std::string& target, int width, int height, int degrees)
{
    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t box = bytes.find("tkhd");
    if (box == std::string::npos || box + 5 >= bytes.size())
        return false;
    // a b u c d v x y w: 16.16 fixed point, u v w 2.30.
    const int a = degrees == 180 ? -1 : 0, b = degrees == 90 ? 1 : degrees == 270 ? -1 : 0;
    const int c = -b, d = a;
    // At 270 degrees and width 1280 a point (p, q) goes to (q, 1280 - p), so the top left corner
    // ends at the bottom left.
    const int x = degrees == 90 ? height : degrees == 180 ? width : 0;
    const int y = degrees == 180 ? height : degrees == 270 ? width : 0;
    const int64_t matrix[9] = {a * 65536LL, b * 65536LL, 0, c * 65536LL, d * 65536LL, 0, x * 65536LL, y * 65536LL,
                               1LL << 30};
    // The offset counts from the version byte after the box name: 40 for version 0, 52 for version
    // 1 with its longer times. The matrix takes 36 bytes from there.
    size_t at = box + 4 + (bytes[box + 4] == 1 ? 52 : 40);
    if (at + 9 * 4 > bytes.size())
        return false;
    for (const int64_t value : matrix)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes[at++] = static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    const std::filesystem::path path(target);
    const std::filesystem::path temporary =
        path.parent_path() / ("tmp-" + std::to_string(::getpid()) + "-" + path.filename().string());
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}
