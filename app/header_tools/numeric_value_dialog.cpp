/*
 * Lists the values of one numeric element, one entry per value. ValuesOf splits the element's
 * bytes according to its VR. Binary types are cut into fixed-size numbers in host byte order, and
 * IS or DS text is decoded and split at backslashes. OnInitDialog ends the dialog with -1 for a VR
 * outside the caption table; otherwise it fills the label, the title and the list.
 */
#include "app/header_tools/numeric_value_dialog.h"

#include "app/header_tools/dialog_templates.h"
#include "app/header_tools/value_bytes.h"
#include "dicom/charset.h"
#include "dicom/dicom_tag.h"
#include "framework/format.h"

#include <QListWidget>

#include <cstring>
#include <span>

namespace {

// Called in the constructor's initialiser list, so the templates are registered before fw::Dialog
// receives the template id.
int registerFirst()
{
    header_tools::RegisterDialogTemplates();
    return MCDlgTagNumberSmall::IDD;
}

struct VrRow {
    const char* vr;
    const char* caption;
};
// This table supplies both the captions and the set of VRs the dialog accepts; any other VR ends
// the dialog.
constexpr VrRow kRows[] = {
    {"SS", "Signed Short"},   {"US", "Unsigned Short"},        {"SL", "Signed Long"},
    {"UL", "Unsigned Long"},  {"FL", "Floating Point Single"}, {"FD", "Floating Point Double"},
    {"IS", "Integer String"}, {"DS", "Desimal String"},
};

template <typename T, typename F>
void AppendEach(QStringList& out, std::span<const uint8_t> bytes, F format)
{
    // Trailing bytes that do not fill a whole T are ignored: 7 bytes of SS give 3 values.
    const size_t count = bytes.size() / sizeof(T);
    for (size_t i = 0; i < count; ++i) {
        T v;
        // memcpy rather than a pointer cast, since the value bytes need not be aligned for T.
        std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof v);  // little-endian host
        out << format(v);
    }
}

// The parts of a backslash-separated number text: trimmed as a whole, every part kept (an empty one
// between two backslashes too) except an empty last one.
void AppendTextParts(QStringList& out, QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    text.remove(0, start);
    qsizetype slash;
    while ((slash = text.indexOf(QLatin1Char('\\'))) >= 0) {
        out << text.left(slash);
        text.remove(0, slash + 1);
    }
    if (!text.isEmpty())
        out << text;
}

}  // namespace

MCDlgTagNumberSmall::MCDlgTagNumberSmall(const CDicomTag* tag, QWidget* parent)
    : fw::Dialog(registerFirst(), parent), m_pTag(tag)
{
    // Wrapping top-to-bottom flow lays the values out in columns that reflow when the dialog
    // resizes.
    if (QListWidget* list = List()) {
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
}

MCDlgTagNumberSmall::~MCDlgTagNumberSmall() = default;

QListWidget* MCDlgTagNumberSmall::List() const { return item<QListWidget>(IDC_LIST); }

QString MCDlgTagNumberSmall::CaptionOf(const QString& vr)
{
    for (const VrRow& row : kRows)
        if (vr == QLatin1String(row.vr))
            return QString::fromLatin1(row.caption);
    return QString();
}

QStringList MCDlgTagNumberSmall::ValuesOf(const CDicomTag& tag)
{
    QStringList out;
    const QString& vr = tag.GetVR();
    // An undefined or zero length yields an empty span, so every branch below then appends
    // nothing.
    const std::span<const uint8_t> bytes = ValueBytes(tag);
    if (vr == QLatin1String("SS"))
        AppendEach<int16_t>(out, bytes, [](int16_t v) { return QString::number(v); });
    else if (vr == QLatin1String("US"))
        AppendEach<uint16_t>(out, bytes, [](uint16_t v) { return QString::number(v); });
    else if (vr == QLatin1String("SL"))
        AppendEach<int32_t>(out, bytes, [](int32_t v) { return QString::number(v); });
    else if (vr == QLatin1String("UL"))
        AppendEach<uint32_t>(out, bytes, [](uint32_t v) { return QString::number(v); });
    else if (vr == QLatin1String("FL"))
        AppendEach<float>(out, bytes, [](float v) { return fw::cfmt("%f", double(v)); });
    else if (vr == QLatin1String("FD"))
        AppendEach<double>(out, bytes, [](double v) { return fw::cfmt("%f", v); });
    else if ((vr == QLatin1String("IS") || vr == QLatin1String("DS")) && !bytes.empty())
        // The value's own text, whatever its length: the list's display text of a long value is only
        // a placeholder.
        AppendTextParts(
            out, DecodeDicomText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), QString()));
    return out;
}

void MCDlgTagNumberSmall::DoDataExchange(fw::DataExchange& dx) { dx.text(IDC_LABEL, m_strLabel); }

void MCDlgTagNumberSmall::AddValue(const QString& text) { List()->addItem(text); }

bool MCDlgTagNumberSmall::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    // A null tag or a VR outside the table closes the dialog at once, before anything is shown.
    const QString caption = m_pTag ? CaptionOf(m_pTag->GetVR()) : QString();
    if (caption.isEmpty()) {
        EndDialog(-1);
        return true;
    }
    m_strLabel = m_pTag->GetName();
    // Copies m_strLabel into the label control through DoDataExchange.
    UpdateData(false);
    setWindowTitle(caption);
    for (const QString& value : ValuesOf(*m_pTag))
        AddValue(value);
    return true;
}
