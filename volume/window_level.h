#pragma once
// The operations on a window/level state (the struct itself lives with the pixel module): the state
// a frame starts from, and taking a new centre and width only inside their limits.

#include "dicom/pixel_module.h"

#include <cstdint>

class MCImage;

// The state of a frame showing the image: centre and width from the image's header, the centre
// free between the image's minimum and maximum, the width between 1 and twice the range plus one
// (saturated to 32 bits). A state without image data keeps the defaults.
WindowLevelState WindowStateFromImage(const MCImage& image);

// Takes each value that lies within its limits (bounds included) and keeps the old one otherwise.
void ApplyWindowLevel(WindowLevelState& state, int32_t centre, int32_t width);
