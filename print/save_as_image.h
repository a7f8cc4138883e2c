#pragma once
// Save As Image once the document has found the file of the current frame: the save dialog opens
// in that file's folder with its name, and the picture is rendered and written only after a name
// was chosen. A file that could not be written is named in a message with the reason.

#include <QImage>
#include <QString>
#include <functional>

class QWidget;

// The folder the dialog opens in (up to and including the last '/', empty without one) and the
// name it proposes (the file name without its extension, "Untitled" when empty), for a source
// path; an empty source path counts as "Untitled".
struct SaveAsImageStart {
    QString folder;
    QString name;
};
SaveAsImageStart GetSaveAsImageStart(const QString& sourcePath);

// Runs the dialog (quality 95, the filter with JPEG 2000) and writes render()'s picture to the
// chosen file by its extension. False when cancelled, when the picture is null or the write
// fails (the last two say so).
bool RunSaveAsImage(QWidget* parent, const QString& sourcePath, const std::function<QImage()>& render);
