#pragma once
// Handing an address to the desktop: a web page opens in the user's browser, a "mailto:" text in
// the mail program.

#include <QString>

namespace fw {

// Opens the address with the desktop's handler (or hands it to hooks().openUrl); false when nothing
// took it.
bool openUrl(const QString& url);

}  // namespace fw
