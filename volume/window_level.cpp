/*
 * Builds a frame's window/level state from an image's header and sample range, then takes new
 * centre and width values only inside the limits that state carries.
 */
#include "volume/window_level.h"

#include "imaging/image_buffer.h"

#include <limits>

namespace {

int32_t Saturate32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

}  // namespace

WindowLevelState WindowStateFromImage(const MCImage& image)
{
    WindowLevelState s;
    const MCImageData* data = image.GetData();
    if (!data)
        return s;
    const int32_t minimum = data->minimum();
    const int32_t maximum = data->maximum();
    s.centre = s.initialCentre = data->windowCenter();
    s.lowestCentre = minimum;
    s.highestCentre = maximum;
    s.width = s.initialWidth = data->windowWidth();
    s.lowestWidth = 1;
    // The subtraction runs in 64 bits so extreme ranges cannot overflow before saturating: minimum
    // -1024, maximum 3071 gives 2*4095+1 = 8191.
    s.highestWidth = Saturate32(2 * (int64_t(maximum) - int64_t(minimum)) + 1);
    return s;
}

void ApplyWindowLevel(WindowLevelState& state, int32_t centre, int32_t width)
{
    // Each value is checked on its own, so a valid centre is still taken when the width is
    // rejected.
    if (state.lowestCentre <= centre && centre <= state.highestCentre)
        state.centre = centre;
    if (state.lowestWidth <= width && width <= state.highestWidth)
        state.width = width;
}
