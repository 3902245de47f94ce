#pragma once

#include <string>

// Writes to `target` a copy of the MP4 clip `plain` (one video track of
// width x height, unturned) whose track header tells players to show it
// turned clockwise by `degrees` (90, 180, 270), as phones write portrait
// clips. Through a temporary name, so that test programs running in
// parallel never see half a file; false when `plain` has no track header.
bool WriteTurnedClip(const std::string& plain, const std::string& target, int width, int height, int degrees);
