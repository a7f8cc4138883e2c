/*
 * Carries out the four open commands and the command line, which all end the same way. A CDicomDir
 * tree is built from chosen files, a DICOMDIR's records or a folder scan, then lent to
 * MCDlgOpenSeries, whose callback in OpenContext opens the chosen series while the tree still
 * lives on the caller's stack. The working folder is kept in the settings profile, while
 * ctx.currentFolder changes only in memory. Open DICOMDIR, the disc search, New DICOMDIR with
 * opening, and a DICOMDIR command line all end in OpenDicomDir; chosen files and file command
 * lines end in OpenFiles.
 */
#include "app/open/open_commands.h"

#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/file_names.h"
#include "framework/common_dialogs.h"
#include "framework/input.h"
#include "framework/message_box.h"
#include "framework/profile.h"
#include "imaging/file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace opening {

namespace {

// Shared by OpenFiles, CreateDicomDir and OpenCommandLine; the trailing spaces are part of the
// shown text.
const QString kNothingToDo = QStringLiteral("Nothing to do.    ");

// Matches only these exact names, in any case. "DICOMDIR;1" is the ISO 9660 spelling with a
// version suffix. "DICOMDIR.old" does not match, so the backup CreateDicomDir makes counts as an
// ordinary file.
bool IsDicomdirName(const QString& name)
{
    return name.compare(u"DICOMDIR", Qt::CaseInsensitive) == 0 ||
           name.compare(u"DICOMDIR;1", Qt::CaseInsensitive) == 0;
}

QString WithSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// Keeps the trailing '/': "/data/ct/img1.dcm" gives "/data/ct/". A path with no '/' gives empty,
// and callers then skip writing the working folder.
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The DICOMDIR at the top of a folder (its real name), or empty.
QString DicomdirAtTop(const QString& folder)
{
    // Lists only this folder, not its sub-folders. Hidden and system files are included, and the
    // first name match in unsorted listing order wins.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& e : entries)
        if (IsDicomdirName(e.fileName()))
            return e.absoluteFilePath();
    return {};
}

// DoModal blocks and the openSeries callback runs inside it, so the tree must outlive this call;
// both callers hold it on their own stack.
void RunSeriesDialog(CDicomDir& tree, OpenContext& ctx)
{
    MCDlgOpenSeries dlg(&tree, ctx.openSeries, ctx.owner);
    dlg.DoModal();
}

// The folder as the program's current folder when it exists.
void SetCurrentFolder(OpenContext& ctx, const QString& folder)
{
    // An empty or missing folder leaves ctx.currentFolder as it was.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        ctx.currentFolder = WithSlash(folder);
}

}  // namespace

// Read again on every call, so a folder written by WriteWorkingFolder is seen by the next command.
QString GetWorkingFolder()
{
    return fw::Profile::getString(QStringLiteral("Settings"), QStringLiteral("Working Folder"),
                                  WithSlash(QDir::homePath()));
}

void WriteWorkingFolder(const QString& folder)
{
    fw::Profile::writeString(QStringLiteral("Settings"), QStringLiteral("Working Folder"), folder);
}

void OpenFiles(const QStringList& paths, OpenContext& ctx, bool writeWorkingFolder)
{
    CFileNames names;
    // DICOMDIR files are dropped so they never reach AddFiles. If every path was one, the command
    // stops with kNothingToDo.
    for (const QString& p : paths)
        if (!IsDicomdirName(GetFileNameFromPath(p)))
            names.AddUnique(p);
    if (names.empty()) {
        fw::messageBox(ctx.owner, kNothingToDo, fw::Icon::Error);
        return;
    }
    CDicomDir tree;
    {
        // The wait cursor lives only for this block, so it is gone before the modal dialog
        // appears.
        fw::WaitCursor wait;
        tree.AddFiles(names, QString());
    }
    if (writeWorkingFolder) {
        // Taken from the kept names rather than the raw paths, so a dropped DICOMDIR never decides
        // the working folder.
        const QString folder = FolderOf(names.GetAt(0));
        if (!folder.isEmpty())
            WriteWorkingFolder(folder);
    }
    RunSeriesDialog(tree, ctx);
}

void OnFileOpen(OpenContext& ctx)
{
    // The working folder becomes the program's current folder, when it exists, and also the
    // chooser's start folder.
    const QString working = GetWorkingFolder();
    SetCurrentFolder(ctx, working);
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::OpenMany;
    choice.folder = working;
    choice.filter = QStringLiteral("All Files (*.*)|*.*||");
    const QStringList chosen = fw::chooseFiles(ctx.owner, choice);
    if (chosen.isEmpty())
        return;
    fw::pumpMessages();
    // true: files opened through the chooser record their folder as the next working folder,
    // unlike the command line.
    OpenFiles(chosen, ctx, true);
}

void OpenDicomDir(const QString& path, OpenContext& ctx)
{
    // Released as soon as the tree is loaded and before the series dialog runs, so the tree must
    // not keep pointers into it.
    auto file = std::make_unique<CDicomFile>();
    bool ok = false;
    {
        fw::WaitCursor wait;
        // Both must hold: the header must parse, and the file must be of DICOMDIR kind. A DICOM
        // image that is merely named DICOMDIR fails here.
        ok = file->LoadHeaderInMemory(path) && file->m_nFileKind == kFileKindDicomdir;
    }
    if (!ok) {
        fw::messageBox(ctx.owner, QStringLiteral("Invalid DICOMDIR file.      "), fw::Icon::Error);
        return;
    }
    CDicomDir tree;
    tree.LoadFromDicomdir(FolderOf(path), *file);
    file.reset();
    RunSeriesDialog(tree, ctx);
}

void OnOpenDicomDir(OpenContext& ctx)
{
    const QString working = GetWorkingFolder();
    SetCurrentFolder(ctx, working);
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::Open;
    choice.folder = working;
    choice.filter = QStringLiteral("DICOMDIR Files |DICOMDIR||");
    const QStringList chosen = fw::chooseFiles(ctx.owner, choice);
    // An empty first entry is treated like a cancel.
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return;
    fw::pumpMessages();
    // The working folder is written before the file is validated, so a rejected DICOMDIR still
    // moves it.
    const QString folder = FolderOf(chosen.front());
    if (!folder.isEmpty())
        WriteWorkingFolder(folder);
    OpenDicomDir(chosen.front(), ctx);
}

// A path ending in "." or ".." is refused before any listing.
bool FindDicomDir(const QString& folder, bool recurse, OpenContext& ctx)
{
    const QString name = QFileInfo(folder).fileName();
    if (folder.isEmpty() || name == u"." || name == u"..")
        return false;
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    const QString root = WithSlash(info.absoluteFilePath());
    const QFileInfoList entries = QDir(root).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    // Files and folders come mixed in unsorted order, and the first hit returns. A sub-folder
    // listed before this folder's own DICOMDIR can therefore supply the one that opens. A true
    // result means a file with that name was handed to OpenDicomDir, even if it then reported
    // "Invalid DICOMDIR file."; the search does not go on past it.
    for (const QFileInfo& e : entries) {
        if (e.isDir()) {
            // A link to a folder could lead back up the tree: never followed.
            if (recurse && !e.isSymLink() && FindDicomDir(root + e.fileName(), recurse, ctx))
                return true;
        } else if (IsDicomdirName(e.fileName())) {
            OpenDicomDir(root + e.fileName(), ctx);
            return true;
        }
    }
    return false;
}

void OnOpenCDRom(OpenContext& ctx)
{
    MCDlgOpenCDRom dlg(ctx.volumes, ctx.owner);
    dlg.FindDrives();
    fw::pumpMessages();
    QString root;
    // FindDrives has already filled the list; with no discs, no dialog is shown.
    if (dlg.DriveCount() == 0) {
        fw::messageBox(ctx.owner, QStringLiteral("CD-Rom drive was not found, or the drive is empty.    "),
                       fw::Icon::Information);
        return;
    }
    // With one disc, the choice dialog is skipped.
    if (dlg.DriveCount() == 1) {
        root = dlg.GetDriveRoot(0);
    } else {
        if (dlg.DoModal() != fw::IdOk)
            return;
        // m_nSelected comes from the dialog's data exchange on OK. -1 or an index out of range
        // gives an empty root and a silent return.
        root = dlg.GetDriveRoot(dlg.m_nSelected);
        if (root.isEmpty())
            return;
    }
    // The wait cursor lives until this function returns, so when a DICOMDIR is found it also
    // covers the series dialog.
    fw::WaitCursor wait;
    if (!FindDicomDir(root, true, ctx))
        fw::messageBox(ctx.owner, QStringLiteral("The CD-Rom does not contain a DICOMDIR file.    "),
                       fw::Icon::Information);
}

int BuildDicomDir(const QString& folder, bool oneLevelUp, bool includeSubFolders,
                  const QString& seriesTemplate)
{
    CDicomDir tree;
    {
        fw::WaitCursor wait;
        tree.BuildFromFolder(folder, includeSubFolders, seriesTemplate, oneLevelUp);
    }
    // -2 depends only on an empty patient list after the scan; WriteDicomdir is not called then.
    if (tree.m_Patients.empty())
        return -2;
    return tree.WriteDicomdir() ? 1 : 0;
}

void CreateDicomDir(const QString& folderIn, bool oneLevelUp, bool includeSubFolders, bool openAfter,
                    OpenContext& ctx)
{
    if (folderIn.isEmpty())
        return;
    const QString folder = WithSlash(folderIn);
    // dicomdir is the path this function backs up and later reopens. It relies on
    // DicomdirRootFolder giving the same folder the build writes to for the same oneLevelUp.
    const QString destination = DicomdirRootFolder(folder, oneLevelUp);
    const QString dicomdir = destination + QStringLiteral("DICOMDIR");
    // The old DICOMDIR stays where it is until the complete new one is renamed over it, so nothing
    // is lost when no image is found or the write fails; a copy is kept beside it.
    bool copied = false;
    // copied is true only when a DICOMDIR existed and the copy succeeded. QFile::copy does not
    // overwrite, so an existing DICOMDIR.old makes it false. The copy is made before building,
    // even if the build then finds nothing.
    if (QFileInfo(dicomdir).isFile())
        copied = QFile::copy(dicomdir, destination + QStringLiteral("DICOMDIR.old"));
    const int r = BuildDicomDir(folder, oneLevelUp, includeSubFolders, ctx.seriesTemplate);
    // With a backup, the success message always appears; without one, it appears only when the new
    // file won't be opened. Example: r=1, copied=false, openAfter=true shows no message and opens
    // the file.
    if (r == -2) {
        fw::messageBox(ctx.owner, kNothingToDo, fw::Icon::Information);
    } else if (r == 0) {
        fw::messageBox(ctx.owner, QStringLiteral("I cannot create the DICOMDIR    "), fw::Icon::Error);
    } else if (copied) {
        fw::messageBox(ctx.owner,
                       QStringLiteral("DICOMDIR created successfully.\nOld DICOMDIR has been renemed to "
                                      "DICOMDIR.old    "),
                       fw::Icon::Information);
    } else if (!openAfter) {
        fw::messageBox(ctx.owner, QStringLiteral("DICOMDIR created successfully.    "),
                       fw::Icon::Information);
    }
    // Only a written DICOMDIR is opened; 0 and -2 stop after their message.
    if (r == 1 && openAfter)
        OpenDicomDir(dicomdir, ctx);
}

void OnNewDicomDir(OpenContext& ctx)
{
    // Starts at the program's current folder, not the stored working folder.
    MCDlgCreateDICOMDIR dlg(ctx.currentFolder, ctx.owner);
    if (dlg.DoModal() != fw::IdOk)
        return;
    // m_nDestination is the radio group's index, and 1 is the second radio, one level up.
    CreateDicomDir(dlg.m_strFolder, dlg.m_nDestination == 1, dlg.m_nSubFolders != 0, dlg.m_nOpenAfter != 0,
                   ctx);
}

// Works in two passes, and the first looks only for a DICOMDIR, so one wins over plain files
// wherever it appears. Example: "a.dcm /cd" with /cd/DICOMDIR opens that DICOMDIR and ignores
// a.dcm.
CommandLinePlan ClassifyCommandLine(const QStringList& paths)
{
    CommandLinePlan plan;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isFile() && IsDicomdirName(info.fileName())) {
            plan.kind = CommandLinePlan::Kind::DicomDir;
            plan.dicomdir = info.absoluteFilePath();
            return plan;
        }
        // Only a DICOMDIR at a named folder's top counts here. A deeper one may be listed by the
        // second pass's scan as a plain file, and OpenFiles then drops it by name.
        if (info.isDir()) {
            const QString top = DicomdirAtTop(info.absoluteFilePath());
            if (!top.isEmpty()) {
                plan.kind = CommandLinePlan::Kind::DicomDir;
                plan.dicomdir = top;
                return plan;
            }
        }
    }
    CFileNames names;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isFile()) {
            names.AddUnique(info.absoluteFilePath());
        } else if (info.isDir()) {
            const QString folder = WithSlash(info.absoluteFilePath());
            CFileNames scanned;
            scanned.ScanFolder(folder, true);
            for (size_t i = 0; i < scanned.size(); ++i)
                names.AddUnique(folder + *scanned[i]);
        }
    }
    for (size_t i = 0; i < names.size(); ++i)
        plan.files << *names[i];
    // Kind stays Nothing when no path exists or the named folders held no files.
    if (!plan.files.isEmpty())
        plan.kind = CommandLinePlan::Kind::Files;
    return plan;
}

void OpenCommandLine(const QStringList& paths, OpenContext& ctx)
{
    const CommandLinePlan plan = ClassifyCommandLine(paths);
    switch (plan.kind) {
    case CommandLinePlan::Kind::DicomDir: OpenDicomDir(plan.dicomdir, ctx); break;
    case CommandLinePlan::Kind::Files: OpenFiles(plan.files, ctx, false); break;
    case CommandLinePlan::Kind::Nothing: fw::messageBox(ctx.owner, kNothingToDo, fw::Icon::Error); break;
    }
}

}  // namespace opening
