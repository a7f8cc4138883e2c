#pragma once
// Puts the element list behind the door the document and the annotation dialog open
// (views/header_list_opener.h).

struct HeaderListRequest;

// Shows "DICOM Tags" for the request: caption, preselection, and after OK the chosen element.
int RunHeaderList(HeaderListRequest& request);
// Installs RunHeaderList as the opener; the application calls it once at start-up.
void InstallHeaderListOpener();
