/*
 * Builds and shows the about box. AboutText joins three fixed paragraphs. The CAboutDlg
 * constructor registers the templates before its base is built from template 100, and binds the
 * edit and both links at once. This lets ShowAboutBox set the edit's background and cursor before
 * DoModal. OnInitDialog then fills in the build width, the text with its carriage returns
 * stripped, and the two links with the maker's addresses and colours.
 */
#include "app/periphery/about_dlg.h"

#include "app/periphery/hyper_link.h"
#include "app/periphery/maker.h"
#include "imaging/controls/edit_disabled.h"

#include <QApplication>
#include <QPalette>

namespace periphery {

namespace {

const char* const kWarning =
    "Warning: this program is protected by copyright law and international treaties. Unauthorised "
    "reproduction or distribution of this program, or of any part of it, may be punished under "
    "civil and criminal law.";

// The notices of the libraries linked into the program, as their Debian copyright files give them.
const char* const kPortions =
    "Portions of this software are based on:\r\n"
    "\r\n"
    "libjpeg-turbo, the JPEG codec library. This software is based in part on the work of the "
    "Independent JPEG Group. The Independent JPEG Group's software is copyright (C) 1991-2020, "
    "Thomas G. Lane, Guido Vollbeding; libjpeg-turbo is copyright (C) 2009-2023 D. R. Commander "
    "and others. The authors make NO WARRANTY or representation, either express or implied, with "
    "respect to this software, its quality, accuracy, merchantability, or fitness for a particular "
    "purpose. This software is provided \"AS IS\", and you, its user, assume the entire risk as to "
    "its quality and accuracy. All Rights Reserved.\r\n"
    "\r\n"
    "The lossless and 12- and 16-bit JPEG codecs of GDCM (Grassroots DICOM), an extension of the "
    "Independent JPEG Group's software. This software is based in part on the work of the "
    "Independent JPEG Group. Copyright (C) 1991-1998, Thomas G. Lane; GDCM is copyright (c) "
    "2006-2011 Mathieu Malaterre and (c) 1993-2005 CREATIS. Permission for use of this software is "
    "granted only if the user accepts full responsibility for any undesirable consequences; the "
    "authors accept NO LIABILITY for damages of any kind. All rights reserved.\r\n"
    "\r\n"
    "OpenJPEG, the JPEG 2000 codec library. Copyright (c) 2002-2014, Universite catholique de "
    "Louvain (UCL), Belgium; Copyright (c) 2002-2014, Professor Benoit Macq; Copyright (c) "
    "2001-2003, David Janssens; Copyright (c) 2002-2003, Yannick Verschueren; Copyright (c) "
    "2003-2007, Francois-Olivier Devaux and Antonin Descampe; Copyright (c) 2005, Herve Drolon, "
    "FreeImage Team; Copyright (c) 2008, 2011-2012, Centre National d'Etudes Spatiales (CNES), "
    "France; Copyright (c) 2012, CS Systemes d'Information, France. Redistribution and use in "
    "source and binary forms, with or without modification, are permitted provided that the "
    "conditions of the BSD 2-clause licence are met. THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT "
    "HOLDERS AND CONTRIBUTORS `AS IS' AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT "
    "LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE "
    "DISCLAIMED. All rights reserved.\r\n"
    "\r\n"
    "The Qt toolkit, copyright (C) 2016-2022 The Qt Company Ltd., used under the GNU Lesser General "
    "Public License version 3 (LGPL-3). Qt is linked dynamically and can be replaced by a modified "
    "version of it; its source code is available from the Qt Project (https://download.qt.io) and "
    "from Debian's qt6-base source package. All rights reserved.";

const char* const kDisclaimer =
    "Disclaimer. This program has no CE mark or FDA approval, and is not to be used for clinical "
    "purposes,or in any way to affect patient management.";

}  // namespace

QString AboutText()
{
    // Each paragraph, the last one too, is followed by a blank line. The library notices keep
    // their own inner "\r\n" breaks, which OnInitDialog strips along with the rest.
    const QString end = QStringLiteral("\r\n\r\n");
    return QString::fromUtf8(kWarning) + end + QString::fromUtf8(kPortions) + end +
           QString::fromUtf8(kDisclaimer) + end;
}

}  // namespace periphery

namespace {
// It is called in the constructor's base initializer, the only place that runs before fw::Dialog
// builds itself from the template id it returns. RegisterPeripheryTemplates does the work once,
// however many boxes are made.
int registerFirst()
{
    periphery::RegisterPeripheryTemplates();
    return periphery::kAboutTemplate;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : fw::Dialog(registerFirst(), parent)
{
    // Bound now so the owner can set the edit's look before the box is shown.
    fw::DataExchange dx(*this, false);
    DoDataExchange(dx);
}

void CAboutDlg::DoDataExchange(fw::DataExchange& dx)
{
    fw::Dialog::DoDataExchange(dx);
    // Each pointer is null when the control with that id is missing or is of another class, so
    // OnInitDialog and ShowAboutBox test them before use.
    m_Edit = dynamic_cast<MCEditDisabledMulti*>(GetDlgItem(periphery::kAboutText));
    m_WebLink = dynamic_cast<MCHyperLink*>(GetDlgItem(periphery::kAboutWebLink));
    m_MailLink = dynamic_cast<MCHyperLink*>(GetDlgItem(periphery::kAboutMailLink));
}

bool CAboutDlg::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    // The build width is a fixed text, not measured at run time.
    SetDlgItemText(periphery::kAboutBuildWidth, QStringLiteral("(64 bit)"));
    // Qt's plain text breaks lines at "\n" alone; the carriage returns would show as boxes.
    QString text = periphery::AboutText();
    text.remove(QLatin1Char('\r'));
    if (m_Edit) {
        m_Edit->setPlainText(text);
        m_Edit->setFocus();
    }
    const QString& mail = periphery::MakerMailAddress();
    const QString& web = periphery::MakerWebAddress();
    if (m_MailLink) {
        m_MailLink->setText(mail);
        // The link shows the bare address but opens it with a "mailto:" prefix, the address passed
        // as UTF-8 through %s.
        m_MailLink->SetURL(QString::asprintf("mailto:%s", qUtf8Printable(mail)));
        // These are the same link, visited and hover colours as MCHyperLink's own defaults, set
        // again explicitly.
        m_MailLink->SetColors(fw::rgb(0, 0, 255), fw::rgb(128, 0, 128), fw::rgb(255, 0, 0));
    }
    if (m_WebLink) {
        m_WebLink->setText(web);
        // The web address serves as both the shown text and the URL opened.
        m_WebLink->SetURL(web);
        m_WebLink->SetColors(fw::rgb(0, 0, 255), fw::rgb(128, 0, 128), fw::rgb(255, 0, 0));
    }
    return false;
}

int ShowAboutBox(QWidget* parent)
{
    CAboutDlg dlg(parent);
    if (dlg.m_Edit) {
        // This runs after the constructor has bound m_Edit and before DoModal shows the box. The
        // two fields are set first and ApplyLook is called after them.
        dlg.m_Edit->m_crBackground = fw::fromQColor(QApplication::palette().color(QPalette::Button));
        dlg.m_Edit->m_Cursor = QCursor(Qt::ArrowCursor);
        dlg.m_Edit->ApplyLook();
    }
    // The result is whatever DoModal returns. The dialog lives on the stack and is destroyed on
    // return.
    return dlg.DoModal();
}
