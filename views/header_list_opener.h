#pragma once
// The door from the document and the annotation dialog to the DICOM element list, which lives in
// the application above them. The application installs the opener once at start-up; the callers
// fill a request, run it and read the chosen element back.

#include <QString>

#include <functional>

class CDicomHeader;
class QWidget;

struct HeaderListRequest {
    QWidget* parent = nullptr;
    const CDicomHeader* header = nullptr;  // the active header; the list works on its own copy
    QString caption;                       // the document's path name; empty keeps "DICOM Tags"
    // In: the element to preselect (-1: none). Out, after OK on a selected row: that row's element.
    int tagGroup = -1;
    int tagElement = -1;
    // Out, after OK on a selected row: its value text without enclosing double quotes.
    QString tagValue;
};

// Shows the list modally and returns its result (1 OK, 2 Cancel).
using HeaderListOpener = std::function<int(HeaderListRequest& request)>;

// The installed opener; empty until the application installs one.
inline HeaderListOpener& HeaderListOpenerSlot()
{
    static HeaderListOpener opener;
    return opener;
}

// Runs the installed opener; 0 (nothing shown) without a header or without an opener.
inline int OpenHeaderList(HeaderListRequest& request)
{
    HeaderListOpener& opener = HeaderListOpenerSlot();
    if (!request.header || !opener)
        return 0;
    return opener(request);
}
