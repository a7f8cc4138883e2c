#include "framework/hooks.h"

namespace fw {

Hooks& hooks()
{
    static Hooks h;
    return h;
}

void resetHooks() { hooks() = Hooks{}; }

}  // namespace fw
