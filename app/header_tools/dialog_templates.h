#pragma once
// Control tables of the header dialogs: 185 "DICOM Tags", 186 "SQ Tag List", 34420 "Number" and
// 187 "HEX Editor".

class QWidget;

namespace header_tools {

// Registers the four templates once; every header dialog calls it before it builds itself.
void RegisterDialogTemplates();

QWidget* MakeReadoutTable(QWidget* parent);

}  // namespace header_tools
