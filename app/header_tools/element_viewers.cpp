/*
 * Turns a double-click on an element into the matching viewer. ChooseViewer picks the kind from
 * the element and the header's explicit-VR flag, and that kind opens its dialog modally over the
 * context's parent, so the element outlives the dialog that points at it.
 */
#include "app/header_tools/element_viewers.h"

#include "app/header_tools/element_rows.h"
#include "app/header_tools/hex_editor_dialog.h"
#include "app/header_tools/numeric_value_dialog.h"
#include "app/header_tools/sequence_list_dialog.h"
#include "app/header_tools/value_bytes.h"
#include "dicom/dicom_header.h"
#include "framework/message_box.h"

namespace header_tools {

void OpenElementViewer(const ViewerContext& context, const CDicomTag& tag)
{
    // Without a header the data set is taken as explicit VR, so an undefined length alone does not
    // make a sequence.
    const bool explicitVR = context.header ? context.header->m_bExplicitVR : true;
    switch (ChooseViewer(tag, explicitVR, context.numbersFromText)) {
    case Viewer::EmptySequence:
        fw::messageBox(context.parent, context.emptySequenceText, fw::Icon::None);
        break;
    case Viewer::Sequence: {
        // The sequence list is built over a header, so without one nothing opens.
        if (!context.header)
            break;
        MCDlgSQListTag dialog(*context.header, context.charset, context.parent);
        dialog.m_pSequenceTag = &tag;
        dialog.DoModal();
        break;
    }
    case Viewer::Hex: {
        MCDlgHexEditor dialog(context.parent);
        dialog.m_strTagName = tag.GetName();
        // The bytes really held: an undefined length is no byte count, a dropped value none at all.
        dialog.SetValue(ValueBytes(tag));
        dialog.DoModal();
        break;
    }
    case Viewer::Numeric: {
        MCDlgTagNumberSmall dialog(&tag, context.parent);
        dialog.DoModal();
        break;
    }
    case Viewer::None: break;
    }
}

}  // namespace header_tools
