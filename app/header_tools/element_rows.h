#pragma once
// What the element list and the sequence list share: the six column texts of a row, the element
// key kept with a row, the rule that makes an element a sequence, and which viewer an element opens.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class CDicomTag;
class QTreeWidget;
class QTreeWidgetItem;

namespace header_tools {

constexpr int kColumnCount = 6;
// Value texts this long or longer are cut to kValueTextKeep characters and "...".
constexpr int kValueTextLimit = 8192;
constexpr int kValueTextKeep = 8188;

QString CutValueText(const QString& text);
// "Group", "Element", "Tag Description", "VR", "Length", "Value" of one element.
std::array<QString, kColumnCount> RowTexts(const CDicomTag& tag, const QString& charset);
// The "%d" length column: the long length when non-zero, else the short one; "FFFFFFFF" undefined.
QString LengthText(const CDicomTag& tag);

// A report list with grid lines and full-row selection and the six columns at these widths.
void SetUpReportList(QTreeWidget* list, const std::array<int, kColumnCount>& widths);
// Appends a row keeping the element's key as item data; null key: a row that names no element.
QTreeWidgetItem* AppendRow(QTreeWidget* list, const std::array<QString, kColumnCount>& texts,
                           std::optional<std::pair<uint16_t, uint16_t>> key);
std::optional<std::pair<uint16_t, uint16_t>> RowKey(const QTreeWidgetItem* item);
QTreeWidgetItem* SelectedRow(const QTreeWidget* list);

// VR "SQ"; or "UN" with an undefined length; or, in an implicit-VR data set, any undefined length.
bool IsSequenceElement(const CDicomTag& tag, bool explicitVR);

enum class Viewer { None, EmptySequence, Sequence, Hex, Numeric };
// The viewer a double-click opens. The element list also opens IS and DS values as numbers.
Viewer ChooseViewer(const CDicomTag& tag, bool explicitVR, bool numbersFromText);

}  // namespace header_tools
