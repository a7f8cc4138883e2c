/*
 * Works out the save dialog's starting folder and proposed name from the source path, runs the
 * dialog, and only after OK renders and writes the picture.
 */
#include "print/save_as_image.h"

#include "framework/message_box.h"
#include "imaging/file_name.h"
#include "print/image_export.h"
#include "print/save_dialog.h"

SaveAsImageStart GetSaveAsImageStart(const QString& sourcePath)
{
    // An empty path is treated as "Untitled", so the folder comes out empty and the dialog keeps
    // its own folder.
    const QString source = sourcePath.isEmpty() ? QStringLiteral("Untitled") : sourcePath;
    SaveAsImageStart start;
    start.folder = MCFileName(source).GetFolder();
    start.name = RemoveFileExtension(source);
    if (start.name.isEmpty())
        start.name = QStringLiteral("Untitled");
    return start;
}

bool RunSaveAsImage(QWidget* parent, const QString& sourcePath, const std::function<QImage()>& render)
{
    const SaveAsImageStart start = GetSaveAsImageStart(sourcePath);
    MCSaveDialog dlg(start.name, QString::fromLatin1(kSaveAsImageFilter), parent);
    dlg.m_nQuality = 95;
    if (!start.folder.isEmpty())
        dlg.SetInitialFolder(start.folder);
    if (dlg.DoModal() != fw::IdOk)
        return false;
    // The picture is rendered only once a file name is chosen. A missing render function gives a
    // null picture, and the save fails.
    const QImage picture = render ? render() : QImage();
    // This reason stands when the picture is null; SaveImageFile may replace it with the cause of
    // a failed write.
    QString why = QStringLiteral("The picture could not be made.");
    if (!picture.isNull() && SaveImageFile(dlg.GetPathName(), picture, dlg.m_nQuality, &why))
        return true;
    // The user chose a file: leaving without it and without a word would pass for success.
    fw::messageBox(parent, SaveFailedMessage(dlg.GetPathName(), why), fw::Icon::Error, fw::MbOk);
    return false;
}
