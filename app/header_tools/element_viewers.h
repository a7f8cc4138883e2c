#pragma once
// Opening the viewer of an element from the element list or the sequence list.

#include <QString>

class CDicomHeader;
class CDicomTag;
class QWidget;

namespace header_tools {

struct ViewerContext {
    QWidget* parent = nullptr;
    const CDicomHeader* header = nullptr;  // its explicit-VR flag decides what counts as a sequence
    QString charset;                       // handed to a sequence list
    bool numbersFromText = false;          // IS and DS open the numeric list
    QString emptySequenceText;             // the message for a sequence without items
};

// Opens the sequence list, the hex view or the numeric list over the parent, modally, or says that
// a sequence is empty; does nothing for other elements.
void OpenElementViewer(const ViewerContext& context, const CDicomTag& tag);

}  // namespace header_tools
