#include "print/save_dialog.h"

#include "framework/format.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "imaging/controls/edit_disabled.h"
#include "print/image_export.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace {

// The display text and the pattern list of the filter at a 1-based index; empty when none.
QString FilterPart(const QString& filter, int filterIndex, bool patterns)
{
    const QStringList parts = filter.split(u'|');
    const qsizetype at = (qsizetype(filterIndex) - 1) * 2 + (patterns ? 1 : 0);
    if (filterIndex < 1 || at >= parts.size() || parts[at - (patterns ? 1 : 0)].isEmpty())
        return QString();
    return parts[at];
}

// The dialog's type list: each display text as the program gives it, followed by its patterns,
// which the dialog hides (it shows the text up to the last parenthesised group).
QStringList TypeFilters(const QString& filter)
{
    QStringList out;
    for (int i = 1;; ++i) {
        const QString display = FilterPart(filter, i, false);
        if (display.isEmpty())
            break;
        QStringList patterns = FilterPart(filter, i, true).split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        out << display + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out;
}

// True when the file name's extension (from its last '.') is one of the image types, or matches a
// pattern of the filter.
bool HasKnownExtension(const QString& name, const QString& filter)
{
    if (GetImageFileType(name) != ImageFileType::None)
        return true;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot + 1);
    for (int i = 1; !FilterPart(filter, i, false).isEmpty(); ++i) {
        for (const QString& p : FilterPart(filter, i, true).split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (pattern.startsWith(QLatin1String("*.")) &&
                pattern.mid(2).compare(ext, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace

MCQualitySpin::MCQualitySpin(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The arrows write nothing into a field of their own; the number field beside them shows it.
    lineEdit()->setReadOnly(true);
    lineEdit()->clear();
}

void MCQualitySpin::stepBy(int steps)
{
    if (onDeltaPos)
        onDeltaPos(-steps);
}

MCSaveDialog::MCSaveDialog(const QString& fileName, const QString& filter, QWidget* parent)
    : QFileDialog(parent), m_strFileName(fileName), m_strFilter(filter)
{
    // Qt's own dialog, so the group fits into it; it asks before overwriting a file.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    m_Font = QFont(QStringLiteral("MS Sans Serif"));
    m_Font.setPointSize(8);

    m_NameFilters = TypeFilters(filter);
    if (!m_NameFilters.isEmpty()) {
        setOption(QFileDialog::HideNameFilterDetails);
        setNameFilters(m_NameFilters);
    }
    setDefaultSuffix(DefaultExtension(filter, 1));
    if (!fileName.isEmpty())
        selectFile(fileName);

    m_GroupBox = new QGroupBox(QStringLiteral("Compression"), this);
    m_GroupBox->setFont(m_Font);
    m_SmallerLabel = new QLabel(QStringLiteral("Smaller File"), m_GroupBox);
    m_SmallerLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_BetterLabel = new QLabel(QStringLiteral("Better Quality"), m_GroupBox);
    m_BetterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_QualitySlider = new QSlider(Qt::Horizontal, m_GroupBox);
    m_QualitySlider->setRange(1, 100);
    m_QualitySlider->setTickPosition(QSlider::TicksAbove);
    m_QualitySlider->setTickInterval(5);
    m_EditFrame = new QFrame(m_GroupBox);
    m_EditFrame->setFrameShape(QFrame::Box);
    m_EditFrame->setFrameShadow(QFrame::Plain);
    m_EditFrame->setLineWidth(1);
    QPalette grey = m_EditFrame->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    m_EditFrame->setPalette(grey);
    m_QualityEdit = new MCEditDisabled(m_EditFrame);
    m_QualityEdit->setAlignment(Qt::AlignCenter);
    m_QualityEdit->setFixedWidth(40);
    m_QualitySpin = new MCQualitySpin(m_EditFrame);
    m_QualitySpin->setFixedWidth(18);
    auto* editRow = new QHBoxLayout(m_EditFrame);
    editRow->setContentsMargins(1, 1, 1, 1);
    editRow->setSpacing(0);
    editRow->addWidget(m_QualityEdit);
    editRow->addWidget(m_QualitySpin);

    auto* grid = new QGridLayout(m_GroupBox);
    grid->addWidget(m_SmallerLabel, 0, 0);
    grid->addWidget(m_BetterLabel, 0, 1);
    grid->addWidget(m_QualitySlider, 1, 0, 1, 2);
    grid->addWidget(m_EditFrame, 1, 2);
    // The slider takes half the group's width, the labels standing at its two ends.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    // The group starts disabled; UpdateCompressionControls sets it from the file type.
    m_GroupBox->setEnabled(false);

    if (auto* outer = qobject_cast<QGridLayout*>(layout()))
        outer->addWidget(m_GroupBox, outer->rowCount(), 0, 1, outer->columnCount());
    else if (layout())
        layout()->addWidget(m_GroupBox);

    connect(m_QualitySlider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
    m_QualitySpin->onDeltaPos = [this](int delta) { OnDeltaPosSpin(delta); };
    connect(this, &QFileDialog::filterSelected, this, [this] { FollowFilter(); });
    // A type chosen in code moves the box without the signal above.
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        connect(types, &QComboBox::currentIndexChanged, this, [this] { FollowFilter(); });
}

MCSaveDialog::~MCSaveDialog() = default;

void MCSaveDialog::SetInitialFolder(const QString& folder)
{
    m_strFolder = folder;
    if (folder.isEmpty())
        return;
    setDirectory(folder);
    // The proposed name stays proposed in the new folder.
    if (!m_strFileName.isEmpty())
        selectFile(m_strFileName);
}

bool MCSaveDialog::OnInitDialog()
{
    {
        const QSignalBlocker quiet(m_QualitySlider);
        m_QualitySlider->setValue(m_nQuality);
    }
    ShowQuality();
    FollowFilter();
    return true;
}

int MCSaveDialog::DoModal()
{
    OnInitDialog();
    if (fw::hooks().file) {
        fw::FileChoice choice;
        choice.mode = fw::FileChoice::Mode::Save;
        choice.folder = m_strFolder;
        choice.fileName = m_strFileName;
        choice.filter = m_strFilter;
        choice.defaultExt = QStringLiteral("bmp");
        choice.filterIndex = SelectedFilterIndex();
        choice.quality = m_nQuality;
        const QStringList paths = fw::hooks().file(choice);
        if (paths.isEmpty() || paths.first().isEmpty())
            return fw::IdCancel;
        m_nQuality = std::clamp(choice.quality, 1, 100);
        m_nFilterIndex = choice.filterIndex;
        m_strPathName = WithDefaultExtension(paths.first(), m_strFilter, m_nFilterIndex);
        return fw::IdOk;
    }
    if (exec() != QDialog::Accepted)
        return fw::IdCancel;
    const QStringList paths = selectedFiles();
    if (paths.isEmpty() || paths.first().isEmpty())
        return fw::IdCancel;
    m_nFilterIndex = SelectedFilterIndex();
    m_strPathName = WithDefaultExtension(paths.first(), m_strFilter, m_nFilterIndex);
    return fw::IdOk;
}

void MCSaveDialog::OnDeltaPosSpin(int delta)
{
    m_nQuality = int(std::clamp<long long>(static_cast<long long>(m_nQuality) - delta, 1, 100));
    {
        const QSignalBlocker quiet(m_QualitySlider);
        m_QualitySlider->setValue(m_nQuality);
    }
    ShowQuality();
}

void MCSaveDialog::OnHScroll()
{
    m_nQuality = m_QualitySlider->value();
    ShowQuality();
}

void MCSaveDialog::UpdateCompressionControls()
{
    if (m_NameFilters.isEmpty())
        return;
    // Only the type box counts, never the extension of a typed name.
    const QString type = FilterPart(m_strFilter, SelectedFilterIndex(), false);
    const bool on = type.contains(QLatin1String("JPEG")) || type.contains(QLatin1String("HTML"));
    m_GroupBox->setEnabled(on);
    m_QualityEdit->setEnabled(on);
    m_QualitySlider->setEnabled(on);
    m_QualitySpin->setEnabled(on);
    m_BetterLabel->setEnabled(on);
    m_SmallerLabel->setEnabled(on);
}

QString MCSaveDialog::DefaultExtension(const QString& filter, int filterIndex)
{
    const QString patterns = FilterPart(filter, filterIndex, true);
    const QString first = patterns.section(u';', 0, 0).trimmed();
    if (first.startsWith(QLatin1String("*.")) && first.size() > 2) {
        const QString ext = first.mid(2);
        if (!ext.contains(u'*') && !ext.contains(u'?') && !ext.contains(u'.'))
            return ext;
    }
    return QStringLiteral("bmp");
}

QString MCSaveDialog::WithDefaultExtension(const QString& path, const QString& filter, int filterIndex)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || HasKnownExtension(name, filter))
        return path;
    return path + u'.' + DefaultExtension(filter, filterIndex);
}

void MCSaveDialog::accept()
{
    // Qt adds the type's extension only to a name without a dot. A dotted name ("CT.0001",
    // "DOE^J.R.-Panoramic-1") gets it here, before the dialog asks about replacing a file, so the
    // question is about the file that will be written and not about the DICOM file of that name
    // that the list may have selected.
    const QStringList files = selectedFiles();
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (files.size() == 1 && edit && !edit->text().isEmpty() && !QFileInfo(files.first()).isDir()) {
        const QString fixed = WithDefaultExtension(files.first(), m_strFilter, SelectedFilterIndex());
        if (fixed.size() > files.first().size() && fixed.startsWith(files.first())) {
            const QString typed = edit->text() + fixed.mid(files.first().size());
            selectFile(fixed);  // drops the list's selection of the old name
            edit->setText(typed);
        }
    }
    QFileDialog::accept();
}

int MCSaveDialog::SelectedFilterIndex() const
{
    // The dialog answers with the shown text, the patterns hidden.
    const QString selected = selectedNameFilter();
    qsizetype at = m_NameFilters.indexOf(selected);
    for (qsizetype i = 0; at < 0 && i < m_NameFilters.size(); ++i)
        if (FilterPart(m_strFilter, int(i) + 1, false) == selected)
            at = i;
    return at < 0 ? 1 : int(at) + 1;
}

void MCSaveDialog::ShowQuality() { m_QualityEdit->setText(fw::cfmt("%d", m_nQuality)); }

void MCSaveDialog::FollowFilter()
{
    setDefaultSuffix(DefaultExtension(m_strFilter, SelectedFilterIndex()));
    UpdateCompressionControls();
}
