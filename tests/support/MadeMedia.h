#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Media for tests, made on first use and kept in the build tree's test data.
// Each file is written under a temporary name and then renamed, so that test
// programs running in parallel never see half a file.

// Makes `target` with the ffmpeg tool from `arguments` (the inputs and the
// output options, those before the output name), replacing a file of that
// name; false, with the tool's messages in `errors` when given, when it
// failed. For programs that are no tests (the screenshot programs) and
// for fixtures that are made afresh in a test's own folder.
bool MakeMediaFile(const std::filesystem::path& target, const std::vector<std::string>& arguments,
                   std::string* errors = nullptr);

// As MakeMediaFile, for a fixture made once and shared by many tests: a
// file that a test program running beside made at `target` meanwhile stays
// as it is (tests may already hold its size and time).
bool MakeMediaFileOnce(const std::filesystem::path& target, const std::vector<std::string>& arguments,
                       std::string* errors = nullptr);

// `folder`/`name`, unless it exists: made by the ffmpeg tool from
// `arguments` (those before the output name). A failure fails the test.
std::string MadeMedia(const std::filesystem::path& folder, const std::string& name,
                      const std::vector<std::string>& arguments);

// `target`, unless it exists: a copy of the MP4 clip `plain` (one video
// track of width x height, unturned) whose track header tells players to
// show it turned clockwise by `degrees` (90, 180, 270), as phones write
// portrait clips.
std::string MadeTurnedClip(const std::string& plain, const std::filesystem::path& target, int width, int height,
                           int degrees);

// `target`, unless it exists: a copy of the JPEG photo `plain` with an EXIF
// block whose orientation tag tells viewers to show it turned clockwise by
// `degrees` (90, 180, 270), as cameras held on their side write it.
std::string MadeTurnedPhoto(const std::string& plain, const std::filesystem::path& target, int degrees);
