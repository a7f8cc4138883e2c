#include "volume/slice_steps.h"

#include <algorithm>
#include <cmath>

namespace {

// Places closer than this are one position repeated (two files of one slice).
constexpr double kSamePlace = 1e-3;  // millimetres

struct Vec {
    double v[3] = {0, 0, 0};
};

Vec Minus(const Vec& a, const Vec& b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}}; }
Vec Scaled(const Vec& a, double s) { return {{a.v[0] * s, a.v[1] * s, a.v[2] * s}}; }
double Length(const Vec& a) { return std::sqrt(a.v[0] * a.v[0] + a.v[1] * a.v[1] + a.v[2] * a.v[2]); }

// Two files that give a place, `gaps` slices apart in the sorted order, and the step each of those
// slices makes.
struct Interval {
    uint32_t from = 0, to = 0;
    Vec whole;
    Vec step;
};

double Dot(const Vec& a, const Vec& b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }

// Whether more than half of the places are one place repeated: files that mostly show one slice
// are no stack, and a step from them (a localizer's) is no spacing.
bool MostlyOnePlace(std::vector<Vec> places)
{
    std::sort(places.begin(), places.end(), [](const Vec& a, const Vec& b) {
        return std::lexicographical_compare(a.v, a.v + 3, b.v, b.v + 3);
    });
    size_t run = 0, longest = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        run = i > 0 && Length(Minus(places[i], places[i - run])) <= kSamePlace ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest * 2 > places.size();
}

// The steps as one source gives them: Slice Location or Image Position.
MCSliceSteps MeasureBy(std::span<const MCSlicePlace> places, bool byLocation)
{
    MCSliceSteps out;
    std::vector<Vec> given;
    std::vector<Interval> intervals;
    bool havePrevious = false;
    uint32_t previous = 0;
    Vec previousPlace;
    for (size_t i = 0; i < places.size(); ++i) {
        const MCSlicePlace& p = places[i];
        if (byLocation ? !p.hasLocation : !p.hasPosition)
            continue;
        const Vec place =
            byLocation ? Vec{{0, 0, p.location}} : Vec{{p.position[0], p.position[1], p.position[2]}};
        given.push_back(place);
        if (havePrevious) {
            Interval in;
            in.from = previous;
            in.to = uint32_t(i);
            in.whole = Minus(place, previousPlace);
            in.step = Scaled(in.whole, 1.0 / double(in.to - in.from));
            intervals.push_back(in);
        }
        havePrevious = true;
        previous = uint32_t(i);
        previousPlace = place;
    }

    // The median step, every slice of an interval counted once; repeated positions say nothing of
    // the spacing.
    std::vector<double> components[3];
    for (const Interval& in : intervals) {
        if (Length(in.step) <= kSamePlace)
            continue;
        for (uint32_t k = in.from; k < in.to; ++k)
            for (int c = 0; c < 3; ++c)
                components[c].push_back(in.step.v[c]);
    }
    if (components[0].empty() || MostlyOnePlace(std::move(given)))
        return out;
    Vec median;
    for (int c = 0; c < 3; ++c) {
        std::vector<double>& values = components[c];
        const auto middle = values.begin() + std::ptrdiff_t((values.size() - 1) / 2);
        std::nth_element(values.begin(), middle, values.end());
        median.v[c] = *middle;
    }
    const double spacing = Length(median);
    if (!std::isfinite(spacing) || spacing <= kSamePlace)
        return out;
    out.known = true;
    out.spacing = spacing;

    const double tolerance = std::max(kEvenStepShare * spacing, kEvenStepFloor);
    for (const Interval& in : intervals) {
        const uint32_t spanned = in.to - in.from;
        out.steps += spanned;
        if (Length(Minus(in.step, median)) <= tolerance) {
            out.evenSteps += spanned;
            continue;
        }
        // A file stacked out of order steps back along the stack's line, which no distance alone
        // tells; a step off the line (a localizer) is not said to go either way.
        const double along = Dot(in.step, median) / spacing;
        const double off = Length(Minus(in.step, Scaled(median, along / spacing)));
        const bool backwards = along < -kSamePlace && off <= tolerance;
        out.uneven.push_back({in.from, in.to, Length(in.whole), backwards});
    }
    return out;
}

}  // namespace

MCSliceSteps MeasureSliceSteps(std::span<const MCSlicePlace> places)
{
    size_t locations = 0, positions = 0;
    for (const MCSlicePlace& p : places) {
        locations += p.hasLocation ? 1 : 0;
        positions += p.hasPosition ? 1 : 0;
    }
    const bool byLocation = locations >= 2 && locations >= positions;
    MCSliceSteps out;
    if (byLocation || positions >= 2)
        out = MeasureBy(places, byLocation);
    // Files that all give one Slice Location may still give their positions apart, and the other
    // way round. That source stands in as it is measured alone, its repeats included (a series sent
    // twice): one Slice Location written into every file changes nothing.
    if (!out.known && (byLocation ? positions : locations) >= 2) {
        MCSliceSteps other = MeasureBy(places, !byLocation);
        if (other.known)
            out = std::move(other);
    }
    return out;
}
