/*
 * Supplies the widgets behind the three dialog templates. They are a tree widget that mirrors a
 * CDicomDir as numbered patient, study and series items, a series dialog that opens its choice
 * through a callback, a disc chooser fed by a replaceable volume provider, and a folder dialog for
 * a new DICOMDIR. Each dialog constructor registers the templates before its fw::Dialog base is
 * built, and the drive and folder dialogs move values to and from controls by id through
 * DoDataExchange and UpdateData. Tree items store only an index into records owned by the widget,
 * and each record points at its node in the borrowed CDicomDir.
 */
#include "app/open/open_dialogs.h"

#include "app/periphery/study_preview.h"
#include "dicom/dicom_dir.h"
#include "framework/common_dialogs.h"
#include "framework/input.h"
#include "framework/message_box.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStorageInfo>

#include <algorithm>

namespace opening {

// Lists every mounted volume in QStorageInfo's order. The total size is read only from a ready
// volume and is 0 otherwise, which FilterDiscs then rejects.
std::vector<VolumeRecord> SystemVolumes()
{
    std::vector<VolumeRecord> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        VolumeRecord v;
        v.rootPath = s.rootPath();
        v.device = QString::fromLocal8Bit(s.device());
        v.fileSystem = QString::fromLatin1(s.fileSystemType());
        v.name = s.name();
        v.ready = s.isReady();
        v.bytesTotal = s.isReady() ? s.bytesTotal() : 0;
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<VolumeRecord> FilterDiscs(const std::vector<VolumeRecord>& volumes)
{
    std::vector<VolumeRecord> out;
    for (const VolumeRecord& v : volumes) {
        const QString fs = v.fileSystem.toLower();
        // A device name alone qualifies, so a /dev/sr0 reporting another file system still counts;
        // file system names are compared ignoring case.
        const bool disc = fs == u"iso9660" || fs == u"udf" || v.device.startsWith(u"/dev/sr");
        // A drive that reports not ready or a total of 0 is left out, and OnOpenCDRom then reports
        // that no drive was found.
        if (disc && v.ready && v.bytesTotal > 0 && !v.rootPath.isEmpty())
            out.push_back(v);
    }
    return out;
}

QString VolumeRoot(const VolumeRecord& v)
{
    // "/media/cd" becomes "/media/cd/", and "/" stays as it is.
    return v.rootPath.endsWith(u'/') ? v.rootPath : v.rootPath + u'/';
}

}  // namespace opening

// ---- the tree -----------------------------------------------------------------------------------

QIcon DicomDirLevelIcon(int level)
{
    // Our own pictures: a coloured tile with the level's letter.
    static const QColor colours[5] = {QColor(90, 90, 90), QColor(30, 110, 200), QColor(40, 150, 70),
                                      QColor(200, 120, 20), QColor(150, 60, 160)};
    // Indexed by level: root, patient, study, series, image, matching DicomDirItemData::level.
    static const char letters[5] = {'D', 'P', 'S', 'R', 'I'};
    // Out-of-range levels take the nearest end, so -1 draws the root's 'D' and 7 the image's 'I',
    // and the arrays are never read past their bounds.
    level = std::clamp(level, 0, 4);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colours[level]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The letter is centred on the whole 16x16 square, which is also the centre of the 14x14 tile
    // drawn at offset 1.
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QLatin1Char(letters[level])));
    p.end();
    return QIcon(pm);
}

MCTreeDicomDir::MCTreeDicomDir(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setRootIsDecorated(true);
}

MCTreeDicomDir::~MCTreeDicomDir() = default;

void MCTreeDicomDir::ClearItemData() { m_ItemData.clear(); }

// Replaces all items and records, and always resets to series shown and images hidden, overriding
// the field defaults. A null tree leaves the widget empty.
void MCTreeDicomDir::SetDicomDir(CDicomDir* tree)
{
    clear();
    ClearItemData();
    m_pDicomDir = tree;
    m_bShowSeries = true;
    m_bShowImages = false;
    if (tree)
        Fill();
}

// Looks the item's stored number up in m_ItemData. A missing, negative or past-the-end number
// gives null.
const DicomDirItemData* MCTreeDicomDir::ItemData(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    bool ok = false;
    const qsizetype i = item->data(0, Qt::UserRole).toLongLong(&ok);
    if (!ok || i < 0 || size_t(i) >= m_ItemData.size())
        return nullptr;
    return m_ItemData[size_t(i)].get();
}

// The record's index is the vector size at insertion, so indexes hold only until ClearItemData.
// Records live on the heap, so pointers returned by ItemData survive the vector growing.
QTreeWidgetItem* MCTreeDicomDir::Insert(QTreeWidgetItem* parent, const QString& text, DicomDirItemData data)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setIcon(0, DicomDirLevelIcon(data.level));
    item->setData(0, Qt::UserRole, qlonglong(m_ItemData.size()));
    m_ItemData.push_back(std::make_unique<DicomDirItemData>(data));
    return item;
}

namespace {
// "Series 2: ": the stored texts that follow are appended as they are, never substituted into, so
// a description holding "%1" keeps it and takes no other value's place.
QString Numbered(QStringView level, qsizetype number)
{
    return level.toString() + u' ' + QString::number(number) + QStringLiteral(": ");
}
}  // namespace

// Null nodes are skipped without using up a number, so labels stay consecutive ("Patient 1",
// "Patient 2"). The records still keep the vectors' real positions p, s and r, which OpenSeriesFn
// indexes by.
void MCTreeDicomDir::Fill()
{
    if (!m_pDicomDir)
        return;
    CDicomDir& dir = *m_pDicomDir;
    // The root record is all zeros with a null node, so neither OK nor Preview can act on it.
    QTreeWidgetItem* root =
        Insert(nullptr,
               dir.m_Patients.empty() ? QStringLiteral("DICOMDIR (empty)") : QStringLiteral("DICOMDIR"), {});
    int patientNumber = 0;
    for (size_t p = 0; p < dir.m_Patients.size(); ++p) {
        CDicomDirPatient* patient = dir.m_Patients[p].get();
        if (!patient)
            continue;
        QTreeWidgetItem* pItem =
            Insert(root, Numbered(u"Patient", ++patientNumber) + patient->m_strPatientName,
                   {1, int(p), 0, 0, 0, patient});
        int studyNumber = 0;
        for (size_t s = 0; s < patient->m_Studies.size(); ++s) {
            CDicomDirStudy* study = patient->m_Studies[s].get();
            if (!study)
                continue;
            // Each study label ends with its description, its date and the tree's root folder in
            // brackets.
            QTreeWidgetItem* sItem = Insert(pItem,
                                            Numbered(u"Study", ++studyNumber) + study->m_strStudyDescription +
                                                QStringLiteral(" (") + study->m_strStudyDate +
                                                QStringLiteral(", ") + dir.m_strRootFolder + u')',
                                            {2, int(p), int(s), 0, 0, study});
            // With series hidden, studies become leaves and nothing can be opened.
            if (!m_bShowSeries)
                continue;
            int seriesNumber = 0;
            for (size_t r = 0; r < study->m_Series.size(); ++r) {
                CDicomDirSeries* series = study->m_Series[r].get();
                if (!series)
                    continue;
                QString folder;
                // Only the first image's folder is shown, cut after its last '/'. Example:
                // "/cd/IMG/0001" with 12 images gives "(CT, 12, /cd/IMG/)". A name with no '/'
                // gives lastIndexOf -1 + 1 = 0 characters, so the folder part is left out.
                if (!series->m_Images.empty() && series->m_Images.front()) {
                    const QString first = series->m_Images.front()->m_strFileName;
                    folder = first.left(first.lastIndexOf(u'/') + 1);
                }
                QString text = Numbered(u"Series", ++seriesNumber) + series->m_strSeriesDescription +
                               QStringLiteral(" (") + series->m_strModality + QStringLiteral(", ") +
                               QString::number(series->m_Images.size());
                if (!folder.isEmpty())
                    text += QStringLiteral(", ") + folder;
                text += u')';
                QTreeWidgetItem* rItem = Insert(sItem, text, {3, int(p), int(s), int(r), 0, series});
                if (!m_bShowImages)
                    continue;
                for (size_t i = 0; i < series->m_Images.size(); ++i) {
                    CDicomDirImage* image = series->m_Images[i].get();
                    if (!image)
                        continue;
                    // Images are numbered by vector index from 0, and a null image leaves a gap in
                    // the numbers.
                    Insert(rItem, Numbered(u"Image", qsizetype(i)) + image->m_strFileName,
                           {4, int(p), int(s), int(r), int(i), image});
                }
            }
        }
    }
    // Only the root is expanded; patients start collapsed.
    root->setExpanded(true);
}

// ---- series selection ---------------------------------------------------------------------------

namespace {

// A series item whose series holds at least one image.
CDicomDirSeries* OpenableSeries(const DicomDirItemData* d)
{
    // Level 3 alone is not enough: a series without images keeps OK and Preview disabled.
    if (!d || d->level != 3 || !d->node)
        return nullptr;
    auto* series = static_cast<CDicomDirSeries*>(d->node);
    return series->m_Images.empty() ? nullptr : series;
}

}  // namespace

MCDlgOpenSeries::MCDlgOpenSeries(CDicomDir* tree, opening::OpenSeriesFn openSeries, QWidget* parent)
    : fw::Dialog(opening::RegisterOpenTemplates(opening::kOpenSeriesTemplate), parent), m_pDicomDir(tree),
      m_OpenSeries(std::move(openSeries))
{
    mapCommand(opening::kOpenSeriesPreview, [this] { OnPreview(); });
}

bool MCDlgOpenSeries::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    // Without a tree of this type the signal is never connected, so both buttons stay disabled for
    // the dialog's whole life.
    m_Tree = dynamic_cast<MCTreeDicomDir*>(GetDlgItem(opening::kOpenSeriesTree));
    if (m_Tree) {
        fw::WaitCursor wait;
        m_Tree->SetDicomDir(m_pDicomDir);
        QObject::connect(m_Tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChanged(); });
    }
    EnableItem(fw::IdOk, false);
    EnableItem(opening::kOpenSeriesPreview, false);
    return true;
}

void MCDlgOpenSeries::OnSelChanged()
{
    const bool on = m_Tree && OpenableSeries(m_Tree->ItemData(m_Tree->currentItem()));
    EnableItem(fw::IdOk, on);
    EnableItem(opening::kOpenSeriesPreview, on);
}

void MCDlgOpenSeries::OnOK()
{
    const DicomDirItemData* d = m_Tree ? m_Tree->ItemData(m_Tree->currentItem()) : nullptr;
    // The record is copied before EndDialog, so the callback uses a value independent of the
    // widget. A non-series choice ends the dialog without opening anything.
    const DicomDirItemData chosen = d ? *d : DicomDirItemData{};
    EndDialog(fw::IdOk);
    if (chosen.level == 3 && m_pDicomDir && m_OpenSeries)
        m_OpenSeries(*m_pDicomDir, chosen.patient, chosen.study, chosen.series);
}

void MCDlgOpenSeries::OnPreview()
{
    const DicomDirItemData* d = m_Tree ? m_Tree->ItemData(m_Tree->currentItem()) : nullptr;
    if (!d || d->level != 3 || !d->node)
        return;
    // The preview receives the series node itself, borrowed from the tree for its modal run.
    MCDlgStudyPreview preview(static_cast<CDicomDirSeries*>(d->node), this);
    preview.DoModal();
}

// ---- disc drive ---------------------------------------------------------------------------------

MCDlgOpenCDRom::MCDlgOpenCDRom(opening::VolumeProvider provider, QWidget* parent)
    : fw::Dialog(opening::RegisterOpenTemplates(opening::kCdRomTemplate), parent),
      m_Provider(std::move(provider))
{
    // A null provider falls back to the system's volumes; passing a provider replaces that source.
    if (!m_Provider)
        m_Provider = opening::SystemVolumes;
}

// Must run before DriveCount, GetDriveRoot or DoModal; until then the list is empty and DriveCount
// is 0.
void MCDlgOpenCDRom::FindDrives() { m_Drives = opening::FilterDiscs(m_Provider()); }

QString MCDlgOpenCDRom::GetDriveRoot(int index) const
{
    // -1 (nothing chosen) and any index past the list give empty, which OnOpenCDRom treats as a
    // cancel.
    if (index < 0 || index >= DriveCount())
        return {};
    return opening::VolumeRoot(m_Drives[size_t(index)]);
}

// The combo was filled in m_Drives order, so its index is also an index into m_Drives.
void MCDlgOpenCDRom::DoDataExchange(fw::DataExchange& dx) { dx.cbIndex(opening::kCdRomCombo, m_nSelected); }

bool MCDlgOpenCDRom::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    if (auto* combo = item<QComboBox>(opening::kCdRomCombo)) {
        for (int i = 0; i < DriveCount(); ++i) {
            const QString root = GetDriveRoot(i);
            const QString name = m_Drives[size_t(i)].name;
            // Example: "/media/cd/ [STUDY]", or the root alone when the label is empty. arg with
            // two strings substitutes both in one pass, so a '%' inside the root never captures
            // the label.
            combo->addItem(name.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, name));
        }
        // This is set before the signal is connected, so m_nSelected stays -1 until OnOK reads the
        // combo back.
        if (combo->count() > 0)
            combo->setCurrentIndex(0);
        QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this] { UpdateData(true); });
    }
    return true;
}

void MCDlgOpenCDRom::OnOK()
{
    // Reads the combo into m_nSelected even if its index never changed, before the base OK ends
    // the dialog.
    UpdateData(true);
    fw::Dialog::OnOK();
}

// ---- new DICOMDIR -------------------------------------------------------------------------------

MCDlgCreateDICOMDIR::MCDlgCreateDICOMDIR(const QString& startFolder, QWidget* parent)
    : fw::Dialog(opening::RegisterOpenTemplates(opening::kCreateDicomdirTemplate), parent),
      m_strStart(startFolder)
{
    mapCommand(opening::kCreateBrowse, [this] { OnBrowse(); });
    mapCommand(opening::kCreateHelp, [] { fw::showHelp(opening::kCreateHelpContext); });
    // Each radio and check box pulls its state into the members when clicked.
    for (int id : {opening::kCreateAtFolder, opening::kCreateOneLevelUp, opening::kCreateSubFolders,
                   opening::kCreateOpen})
        mapCommand(id, [this] { UpdateData(true); });
}

// The radio group is exchanged through its first id as the chosen radio's index. The default
// m_nDestination of 1 therefore shows one level up when the dialog opens.
void MCDlgCreateDICOMDIR::DoDataExchange(fw::DataExchange& dx)
{
    dx.text(opening::kCreateFolder, m_strFolder);
    dx.radio(opening::kCreateAtFolder, m_nDestination);
    dx.check(opening::kCreateOpen, m_nOpenAfter);
    dx.check(opening::kCreateSubFolders, m_nSubFolders);
}

bool MCDlgCreateDICOMDIR::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    // Appends '/' unless the folder is empty; an empty start stays empty, and OK then asks for a
    // folder.
    m_strFolder = m_strStart.isEmpty() || m_strStart.endsWith(u'/') ? m_strStart : m_strStart + u'/';
    UpdateData(false);
    return true;
}

void MCDlgCreateDICOMDIR::OnBrowse()
{
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::Folder;
    choice.title = QStringLiteral("Select folder");
    // The current folder is cut to 260 characters before it is handed to the chooser.
    choice.folder = m_strFolder.left(260);
    const QStringList chosen = fw::chooseFiles(this, choice);
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return;
    // A picked folder replaces whatever the edit held, with '/' appended.
    m_strFolder = chosen.front().endsWith(u'/') ? chosen.front() : chosen.front() + u'/';
    UpdateData(false);
}

void MCDlgCreateDICOMDIR::OnOK()
{
    // A failed exchange keeps the dialog open, and so does an empty folder, after a prompt.
    if (!UpdateData(true))
        return;
    if (m_strFolder.isEmpty()) {
        fw::messageBox(this, QStringLiteral("Please, select a folder    "), fw::Icon::Information);
        return;
    }
    fw::Dialog::OnOK();
}
