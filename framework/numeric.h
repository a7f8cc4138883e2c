#pragma once
// Number rules shared by every layer.

namespace fw {

// The program rounds as "v + 0.5, truncated toward zero" everywhere (not lround: negative values
// round differently). Keep every such rounding on this one helper.
inline int rnd(double v) { return static_cast<int>(v + 0.5); }

}  // namespace fw
