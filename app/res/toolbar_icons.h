#pragma once
// The toolbar buttons' 16 x 16 pictures, drawn in code.

#include <QIcon>

namespace appres {

// The picture of a toolbar command; a null icon for an id without one.
QIcon ToolbarIcon(int commandId);
// Gives every toolbar command's action its picture.
void ApplyToolbarIcons();

}  // namespace appres
