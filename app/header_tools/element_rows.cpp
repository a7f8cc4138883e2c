/*
 * Shared helpers for the header report lists. RowTexts turns a tag into the six column texts.
 * SetUpReportList makes a QTreeWidget a flat, unsorted, single-selection grid. AppendRow stores
 * the tag's group and element in two data roles of column 0, and RowKey reads them back, so a row
 * added without a key yields no key. ChooseViewer decides which viewer an element opens from its
 * VR, its length and its children.
 */
#include "app/header_tools/element_rows.h"

#include "dicom/dicom_tag.h"
#include "framework/format.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStringList>
#include <QTreeWidget>

namespace header_tools {

namespace {
// Both roles are stored on column 0 only.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kElementRole = Qt::UserRole + 1;

// A report list's grid: a line along the right and the bottom edge of every cell, over the cell's
// own colours, in the colour the style gives table grids.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base paint runs first so the lines are drawn over the cell's background. Only the right
    // and bottom edges are drawn, so neighbouring cells share one line. Saving and restoring the
    // painter keeps the grid pen from reaching the next cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QColor grid =
            QColor::fromRgba(QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)));
        const QRect r = option.rect;
        painter->save();
        painter->setPen(grid);
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};
}  // namespace

QString CutValueText(const QString& text)
{
    // Text shorter than kValueTextLimit passes unchanged; longer text keeps kValueTextKeep
    // characters followed by "...".
    if (text.size() < kValueTextLimit)
        return text;
    return text.left(kValueTextKeep) + QStringLiteral("...");
}

QString LengthText(const CDicomTag& tag)
{
    const uint32_t length = tag.GetLength();
    // An undefined length prints as FFFFFFFF, and any other length prints in decimal, so 12 gives
    // "12".
    if (length == kUndefinedLength)
        return QStringLiteral("FFFFFFFF");
    return QString::number(length);
}

std::array<QString, kColumnCount> RowTexts(const CDicomTag& tag, const QString& charset)
{
    // Group and element print as four uppercase hex digits, so 0x28 gives "0028". The order must
    // match the header labels: callers read the value from column 5.
    return {fw::cfmt("%04X", unsigned(tag.GetGroup())),
            fw::cfmt("%04X", unsigned(tag.GetElement())),
            tag.GetName(),
            tag.GetVR(),
            LengthText(tag),
            CutValueText(tag.GetValueText(charset))};
}

void SetUpReportList(QTreeWidget* list, const std::array<int, kColumnCount>& widths)
{
    list->setColumnCount(kColumnCount);
    list->setHeaderLabels({QStringLiteral("Group"), QStringLiteral("Element"),
                           QStringLiteral("Tag Description"), QStringLiteral("VR"), QStringLiteral("Length"),
                           QStringLiteral("Value")});
    for (int i = 0; i < kColumnCount; ++i)
        list->setColumnWidth(i, widths[size_t(i)]);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With sorting off and unclickable headers, rows stay in the order they were appended. The
    // delegate is parented to the list.
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(false);
    list->setItemDelegate(new GridDelegate(list));
}

QTreeWidgetItem* AppendRow(QTreeWidget* list, const std::array<QString, kColumnCount>& texts,
                           std::optional<std::pair<uint16_t, uint16_t>> key)
{
    QStringList columns;
    for (const QString& t : texts)
        columns << t;
    auto* item = new QTreeWidgetItem(columns);
    if (key) {
        // Stored as int; RowKey casts them back to uint16_t.
        item->setData(0, kGroupRole, int(key->first));
        item->setData(0, kElementRole, int(key->second));
    }
    list->addTopLevelItem(item);
    return item;
}

std::optional<std::pair<uint16_t, uint16_t>> RowKey(const QTreeWidgetItem* item)
{
    if (!item)
        return std::nullopt;
    const QVariant group = item->data(0, kGroupRole);
    const QVariant element = item->data(0, kElementRole);
    if (!group.isValid() || !element.isValid())
        return std::nullopt;
    return std::make_pair(uint16_t(group.toInt()), uint16_t(element.toInt()));
}

QTreeWidgetItem* SelectedRow(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    // With single selection, the first selected item is the only one.
    return selected.isEmpty() ? nullptr : selected.first();
}

bool IsSequenceElement(const CDicomTag& tag, bool explicitVR)
{
    const QString& vr = tag.GetVR();
    const bool undefined = tag.GetLength() == kUndefinedLength;
    // Three cases count: VR SQ, VR UN with undefined length, and, in implicit VR, any element of
    // undefined length. For example, an implicit-VR element with VR OB and length FFFFFFFF counts
    // as a sequence.
    return vr == QLatin1String("SQ") || (vr == QLatin1String("UN") && undefined) ||
           (!explicitVR && undefined);
}

Viewer ChooseViewer(const CDicomTag& tag, bool explicitVR, bool numbersFromText)
{
    // Checked first so that UN or implicit-VR elements of undefined length open as sequences, not
    // as hex.
    if (IsSequenceElement(tag, explicitVR))
        return tag.GetChildCount() == 0 ? Viewer::EmptySequence : Viewer::Sequence;
    const QString& vr = tag.GetVR();
    if (vr.isEmpty() || vr == QLatin1String("OB") || vr == QLatin1String("OW") || vr == QLatin1String("UN"))
        return Viewer::Hex;
    for (const char* numeric : {"SS", "US", "SL", "UL", "FL", "FD"})
        if (vr == QLatin1String(numeric))
            return Viewer::Numeric;
    // Text-encoded numbers (IS, DS) get the numeric viewer only when the caller asks for it. Any
    // other VR gets no viewer.
    if (numbersFromText && (vr == QLatin1String("IS") || vr == QLatin1String("DS")))
        return Viewer::Numeric;
    return Viewer::None;
}

}  // namespace header_tools
