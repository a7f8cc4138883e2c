#pragma once
// The line file ("Curved MPR File (*.mpr)"): the panoramic curves of a series with their paraxial
// lines, little-endian fields one after the other with no gap.
//
//   header   i32 6578, i32 100, i32 1, u32 curve count, i32 frame width, i32 frame height
//   curve    u32 segment count, segment records, u32 paraxial count, paraxial records
//   record   i32 x0, y0, x1, y1, u8 kind (0 straight, else circle), i32 radius, f64 horizontal
//            scale, i32 id                                                        (33 bytes)
//
// Paths, reslice sizes, annotations, live paraxials, offsets and current indices are not stored; a
// circle is rebuilt from its centre and radius, clamped to the stored frame size.
//
// These functions know nothing of dialogs or views: the view's save and load commands ask for the
// path, call them, show LineFileMessage of a failure and rebuild the curve images when
// LineFileChangedCurves says so.

#include "volume/curve_geometry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

class QIODevice;

namespace linefile {
constexpr int32_t kSignature = 6578;
constexpr int32_t kVersion = 100;
constexpr int32_t kThirdField = 1;
constexpr int kHeaderSize = 24;
constexpr int kRecordSize = 33;
// Bounds of what a loaded file may hold; anything outside reads as a damaged (short) file.
constexpr int32_t kMaxFrameSize = 65535;
constexpr int32_t kMinCoordinate = -1;
constexpr int32_t kMaxCoordinate = 65535;
constexpr int32_t kMaxRadius = 65535;  // and never more than the larger side of the stored frame
// What one load may build, counted in path points (8 bytes each, twice while a curve is copied into
// the series): sixteen times the stored frame's pixels, at most about as much as for 724 x 724. A
// straight record makes one point per pixel of its longer axis, a circle about four per pixel of its
// radius; a real file stays far below, a crafted one is refused whole before it can take gigabytes.
constexpr uint64_t kPathPointsPerFramePixel = 16;
constexpr uint64_t kMaxPathPoints = uint64_t(1) << 23;
uint64_t PathPointBudget(int32_t frameWidth, int32_t frameHeight);
}  // namespace linefile

// Texts of the file dialogs.
QString LineFileFilter();     // "Curved MPR File (*.mpr)|*.mpr||"
QString LineFileExtension();  // "mpr"

enum class LineFileStatus {
    Ok,
    CannotCreate,   // save: the file could not be written; load: it could not be opened
    InvalidType,    // signature, version or third header field wrong or short
    PartialHeader,  // short or out-of-bounds curve count or frame size: nothing loaded
    PartialCurve,   // short or out-of-bounds field inside a curve: the curves before it were added
    TooLarge,       // the paths would pass linefile::PathPointBudget: nothing loaded
};

// The program's message for a failure (each ends in four blanks); empty for Ok.
QString LineFileMessage(LineFileStatus status);
// True when a load added curves or stopped inside one, so the view rebuilds its curve images.
bool LineFileChangedCurves(LineFileStatus status);

// The save dialog's default name: the document title with \ / : < > * ? | and " each replaced by one
// blank, followed by ".mpr".
QString DefaultLineFileName(const QString& documentTitle);

// The bytes of a line file for every curve of the array, in array order.
QByteArray WriteLineFileBytes(const MCCurveArray& curves, int32_t frameWidth, int32_t frameHeight);
// The same for curves gathered by the caller, in the order given (null entries are left out).
QByteArray WriteLineFileBytes(std::span<const MCCurve* const> curves, int32_t frameWidth,
                              int32_t frameHeight);

// Writes the file through a temporary file in the same folder that is renamed over the target once
// every write and the close succeeded; on failure the temporary file goes, an existing file of that
// name stays as it was, and the result is CannotCreate. A read-only file of the name is replaced.
LineFileStatus SaveLineFile(const QString& path, const MCCurveArray& curves, int32_t frameWidth,
                            int32_t frameHeight);
LineFileStatus SaveLineFile(const QString& path, std::span<const MCCurve* const> curves, int32_t frameWidth,
                            int32_t frameHeight);

// Reads a line file from the device field by field and adds each complete curve to the array with
// MCCurveArray::AddCopy (the last one added becomes current); a curve AddCopy refuses is left out
// without a message. Counts from the file never size an allocation, and the paths of all the curves
// read stay within the budget of the stored frame size (past it the array is left as it was). A
// non-finite or non-positive horizontal scale reads as 1.0.
LineFileStatus ReadLineFile(QIODevice& device, MCCurveArray& curves);
// Opens the file read-only and reads it as above; CannotCreate when it cannot be opened.
LineFileStatus LoadLineFile(const QString& path, MCCurveArray& curves);
