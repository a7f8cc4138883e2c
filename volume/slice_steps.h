#pragma once
// Where the slices of a stack lie, as its files say, and what the steps between neighbours tell:
// the distance between slices that the reslices stack them at, and the places where a step is not
// that distance (a gap, a repeated position, a frame off the stack's line). The stack is never
// changed here: frames missing or repeated stay as they are, and the user is told.

#include <cstdint>
#include <span>
#include <vector>

// What one file (in the series' sorted order) gives of its place.
struct MCSlicePlace {
    bool hasLocation = false;  // a usable Slice Location
    double location = 0;
    bool hasPosition = false;  // a usable Image Position (Patient)
    double position[3] = {0, 0, 0};
};

struct MCSliceSteps {
    // A step that differs from the spacing: between files `from` and `to` of the sorted order
    // (to > from + 1 where the files between give no place), `distance` millimetres apart.
    struct Step {
        uint32_t from = 0;
        uint32_t to = 0;
        double distance = 0;
        bool backwards = false;  // it goes against the stack's direction
    };
    bool known = false;  // a spacing was found
    double spacing = 0;  // millimetres between neighbouring slices, when known
    std::vector<Step> uneven;
    // The steps between neighbouring slices, and how many of them are the spacing; a step shared
    // by files without a place counts once for each slice it spans.
    uint32_t steps = 0;
    uint32_t evenSteps = 0;
    bool MostEven() const { return uint64_t(evenSteps) * 2 > steps; }
};

// A step counts as even within this share of the spacing, and never closer than kEvenStepFloor:
// positions printed with two decimals step 0.29, 0.30, 0.29 ... for 0.295 mm slices, while one
// missing slice makes a step of twice the spacing.
inline constexpr double kEvenStepShare = 0.2;
inline constexpr double kEvenStepFloor = 0.02;  // millimetres

// The places' steps, one source for the whole stack: Slice Location, unless more files give an
// Image Position (a source that leaves files out cannot tell where they lie); where that source
// gives no spacing (every file at one location) the other is taken, measured as it would be alone.
// A step is the signed difference of the locations, or the vector between the positions, shared
// among the files between two that give a place. The spacing is the length of the median step
// (median of each component, the lower one of an even count), repeated positions left out; a
// stack whose places are all equal, or more than half of them one place, has none.
MCSliceSteps MeasureSliceSteps(std::span<const MCSlicePlace> places);
