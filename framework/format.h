#pragma once
// Text formatting of numbers in the C locale, whatever the user's locale.

#include <QColor>
#include <QString>
#include <cstdint>

namespace fw {

// printf-style formatting; the decimal point is always '.'. Arguments follow printf's rules (an
// int for %d, a double for %f); a QString argument must be passed as text.toUtf8().constData().
QString cfmt(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Colours kept as 0x00BBGGRR integers, as stored in settings and passed between pieces.
using ColorRef = std::uint32_t;
constexpr ColorRef rgb(int r, int g, int b)
{
    return ColorRef(r & 0xFF) | (ColorRef(g & 0xFF) << 8) | (ColorRef(b & 0xFF) << 16);
}
constexpr int getR(ColorRef c) { return int(c & 0xFF); }
constexpr int getG(ColorRef c) { return int((c >> 8) & 0xFF); }
constexpr int getB(ColorRef c) { return int((c >> 16) & 0xFF); }
inline QColor toQColor(ColorRef c) { return QColor(getR(c), getG(c), getB(c)); }
inline ColorRef fromQColor(const QColor& c) { return rgb(c.red(), c.green(), c.blue()); }

}  // namespace fw
