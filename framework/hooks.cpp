/*
 * Holds the single process-wide set of test hooks and sends each misuse report either to the
 * misuse hook or to a logged warning followed by a debug-build assertion.
 */
#include "framework/hooks.h"

#include <QtGlobal>
#include <cassert>

namespace fw {

Hooks& hooks()
{
    static Hooks h;
    return h;
}

void resetHooks() { hooks() = Hooks{}; }

void reportMisuse(Misuse what, const QString& detail)
{
    if (const auto& hook = hooks().misuse) {
        hook(what, detail);
        return;
    }
    // Indexed by the Misuse value, so the order of these texts must follow the enum's order.
    static const char* const names[] = {"message box off the UI thread", "worker messages never shown",
                                        "settings written after the store closed"};
    qWarning("Kelvane: %s: %s", names[static_cast<int>(what)], qUtf8Printable(detail));
    assert(false && "misuse of the framework; see the warning above");
}

}  // namespace fw
