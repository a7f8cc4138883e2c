#pragma once
// The maker's addresses and the program's own icon, shared by the about box and the main frame's
// contact commands.

#include <QIcon>
#include <QString>

namespace periphery {

// The maker's contact mail address (without "mailto:") and web address.
const QString& MakerMailAddress();
const QString& MakerWebAddress();

// Icon 128: the program's own picture, drawn in code at the usual sizes.
QIcon AppIcon();

}  // namespace periphery
