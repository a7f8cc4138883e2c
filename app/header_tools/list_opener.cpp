/*
 * Runs the element list dialog for a header-list request and registers that runner as the shared
 * opener. The request carries the caption and preselection in, and carries the choice back out.
 */
#include "app/header_tools/list_opener.h"

#include "app/header_tools/element_list_dialog.h"
#include "framework/message_box.h"
#include "views/header_list_opener.h"

int RunHeaderList(HeaderListRequest& request)
{
    MCDlgListTags dialog(request.header, request.caption, request.parent);
    dialog.m_strCaption = request.caption;
    dialog.m_nTagGroup = request.tagGroup;
    dialog.m_nTagElement = request.tagElement;
    dialog.m_strTagValue = request.tagValue;
    const int result = dialog.DoModal();
    // On cancel the request keeps its preselection, and the dialog's result is returned either
    // way.
    if (result == fw::IdOk) {
        request.tagGroup = dialog.m_nTagGroup;
        request.tagElement = dialog.m_nTagElement;
        request.tagValue = dialog.m_strTagValue;
    }
    return result;
}

void InstallHeaderListOpener() { HeaderListOpenerSlot() = RunHeaderList; }
