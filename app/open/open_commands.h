#pragma once
// The open commands (Open File(s), Open DICOMDIR, Open DICOM CD-ROM, New DICOMDIR), the program's
// command-line paths and their shared routines. The process's current directory is never changed:
// the program's "current folder" is a value the commands carry in their context.

#include "app/open/open_dialogs.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace opening {

// What the commands need of the application.
struct OpenContext {
    QWidget* owner = nullptr;
    // Opens a chosen series into the document (runs inside the series dialog's OK).
    OpenSeriesFn openSeries;
    // The program's current folder, with '/'; starts as GetCurrentFolder().
    QString currentFolder;
    // The series template applied by New DICOMDIR (empty for none).
    QString seriesTemplate;
    // The drives seen by Open DICOM CD-ROM (empty: the system's volumes).
    VolumeProvider volumes;
};

// Settings "Settings" / "Working Folder"; the home folder with '/' when unset.
QString GetWorkingFolder();
void WriteWorkingFolder(const QString& folder);

void OnFileOpen(OpenContext& ctx);
void OnOpenDicomDir(OpenContext& ctx);
void OnOpenCDRom(OpenContext& ctx);
void OnNewDicomDir(OpenContext& ctx);

// Files the paths (DICOMDIR files skipped) into one tree and runs the series dialog; "Nothing to
// do.    " when none is left. With writeWorkingFolder the first path's folder becomes the
// working folder before the dialog runs.
void OpenFiles(const QStringList& paths, OpenContext& ctx, bool writeWorkingFolder);
// Reads a DICOMDIR and runs the series dialog on its tree.
void OpenDicomDir(const QString& path, OpenContext& ctx);
// Depth-first, in listing order, for a file named DICOMDIR (any case, or "DICOMDIR;1") and opens
// the first one met; links to folders are not followed. True when one was found.
bool FindDicomDir(const QString& folder, bool recurse, OpenContext& ctx);
// 1 written, 0 writing failed, -2 no DICOM image found.
int BuildDicomDir(const QString& folder, bool oneLevelUp, bool includeSubFolders,
                  const QString& seriesTemplate);
// The command after its dialog: keeps a copy of an existing DICOMDIR as "DICOMDIR.old", builds,
// reports, and opens the new one when asked.
void CreateDicomDir(const QString& folder, bool oneLevelUp, bool includeSubFolders, bool openAfter,
                    OpenContext& ctx);

// What `kelvane PATH...` asks for.
struct CommandLinePlan {
    enum class Kind { Nothing, DicomDir, Files };
    Kind kind = Kind::Nothing;
    QString dicomdir;   // Kind::DicomDir
    QStringList files;  // Kind::Files, absolute
};
// A file named DICOMDIR, or a folder with one at its top, wins (the first met); otherwise the named
// files and those under the named folders (with sub-folders). Missing paths are left out.
CommandLinePlan ClassifyCommandLine(const QStringList& paths);
// Carries the plan out; the working folder is left as it is.
void OpenCommandLine(const QStringList& paths, OpenContext& ctx);

}  // namespace opening
