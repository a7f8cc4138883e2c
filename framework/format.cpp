/*
 * Formats printf-style text into a QString with the C locale in force, so numbers use '.' whatever
 * the user's locale.
 */
#include "framework/format.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace fw {
namespace {
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}
}  // namespace

QString cfmt(const char* format, ...)
{
    // The thread's locale is switched to "C" for this one call only.
    locale_t old = uselocale(cLocale());
    char small[256];
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    // The copy keeps the arguments for a second pass when 256 bytes are too few; n is the full
    // length, so the second buffer is exactly n + 1.
    va_copy(ap2, ap);
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    QString out;
    // A negative n, meaning a formatting error, leaves the result empty.
    if (n >= 0 && n < int(sizeof small)) {
        out = QString::fromUtf8(small, n);
    } else if (n >= 0) {
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, ap2);
        out = QString::fromUtf8(big.data(), n);
    }
    va_end(ap2);
    uselocale(old);
    return out;
}

}  // namespace fw
