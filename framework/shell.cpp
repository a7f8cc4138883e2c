#include "framework/shell.h"

#include "framework/hooks.h"

#include <QDesktopServices>
#include <QUrl>

namespace fw {

bool openUrl(const QString& url)
{
    if (const auto& hook = hooks().openUrl)
        return hook(url);
    // TolerantMode keeps a "mailto:" text with blanks or an '@' as the user would type it.
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

}  // namespace fw
