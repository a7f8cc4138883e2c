#pragma once
// Whether DICOM overlay planes are burnt into frame bitmaps. One value for the whole process: the
// application's Overlays command writes it, and frame records read it each time they build a
// bitmap, also on reslice worker threads, hence an atomic. On at start.

#include <atomic>

inline constinit std::atomic<bool> g_bShowOverlays{true};

inline bool GetShowOverlays() { return g_bShowOverlays.load(std::memory_order_relaxed); }
inline void SetShowOverlays(bool on) { g_bShowOverlays.store(on, std::memory_order_relaxed); }
