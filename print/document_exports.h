#pragma once
// The document's pictures of the current panoramic curve (for print and export), its image export
// commands and the paraxial images dialog command. The members are CKelvaneDoc's but live here, one
// layer above the document, and join its command map through InstallDocumentExports.

#include <QImage>
#include <QString>

class CKelvaneDoc;
class MCImage;

enum : int {
    kCmdSaveAsImage = 32851,
    kCmdViewParaxials = 32941,
    kCmdExportParaxials = 32943,
    kCmdExportPanoramic = 32946,
};

inline constexpr char kPanoramicExportFailed[] = "I cannot create the panoramic image.    ";
inline constexpr char kParaxialExportFailed[] = "I cannot create the Paraxial image.    ";

// Maps Save As Image, View Paraxials and the panoramic and paraxial exports, with their update
// handlers, onto the document. Called once for each document the application makes.
void InstallDocumentExports(CKelvaneDoc& doc);

// A 24- or 32-bit image through its window into a 24-bit picture (Format_RGB888), the fourth byte
// of 32-bit data ignored, inverted when asked. Null for another depth, an image without pixels, or
// when the picture cannot be allocated.
QImage CreateGdiplusBitmap(const MCImage* image, bool invert);

// Where the exports start: the file that holds the current frame ("Untitled" without one), its
// folder (up to and including the last '/', empty without one) and the active header's patient
// name made safe as part of a file name.
struct ExportSource {
    QString path;
    QString folder;
    QString patient;
};
ExportSource GetExportSource(CKelvaneDoc& doc);
