// The about box: its text, the edit that only shows it, and the two links.
#include "app/periphery/about_dlg.h"
#include "app/periphery/hyper_link.h"
#include "app/periphery/maker.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/edit_disabled.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts the shared test application and clears the framework hooks. It then records each URL
// handed to openUrl instead of opening it, answering true as if it opened. The destructor clears
// the hooks again, so no later test inherits the recorder.
struct Hooked {
    QStringList opened;
    Hooked()
    {
        fwtest::app();
        fw::resetHooks();
        // The hook captures this, so a Hooked must stay where it was built, neither copied nor
        // moved, while the hook is installed.
        fw::hooks().openUrl = [this](const QString& url) {
            opened << url;
            return true;
        };
    }
    ~Hooked() { fw::resetHooks(); }
};

}  // namespace

TEST(AboutBox, TextHoldsWarningNoticesAndTheExactDisclaimer)
{
    const QString text = periphery::AboutText();
    // Paragraphs are separated by a blank CRLF line, so at least three pieces means the warning,
    // the notices and the disclaimer each stand apart.
    const QStringList paragraphs = text.split(QStringLiteral("\r\n\r\n"));
    ASSERT_GE(paragraphs.size(), 3);
    EXPECT_TRUE(paragraphs.front().startsWith(QStringLiteral("Warning:")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\nPortions of this software are based on:")));
    for (const char* library : {"Independent JPEG Group", "GDCM", "OpenJPEG", "LGPL"})
        EXPECT_TRUE(text.contains(QLatin1String(library))) << library;
    EXPECT_TRUE(text.endsWith(QStringLiteral(
        "\r\n\r\nDisclaimer. This program has no CE mark or FDA approval, and is not to be used for clinical "
        "purposes,or in any way to affect patient management.\r\n\r\n")));
    // Every library notice ends as its licence does.
    const int portions = text.indexOf(QStringLiteral("Portions of"));
    const int disclaimer = text.indexOf(QStringLiteral("Disclaimer."));
    // The slice from "Portions of" up to "Disclaimer." is cut at blank lines with empty pieces
    // dropped. The heading plus four library notices makes five.
    QStringList notices =
        text.mid(portions, disclaimer - portions).split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(notices.size(), 5);
    EXPECT_EQ(notices.takeFirst(),
              QStringLiteral(
                  "Portions of this software are based on:"));  // libjpeg-turbo, GDCM's codecs, OpenJPEG, Qt
    for (const QString& n : notices)
        EXPECT_TRUE(n.endsWith(QStringLiteral("All Rights Reserved.")) ||
                    n.endsWith(QStringLiteral("All rights reserved.")))
            << n.right(40).toStdString();
}

TEST(AboutBox, ControlsAreFilledAtInitialisation)
{
    Hooked h;
    int seen = 0;
    // The dialog hook runs in place of the modal loop once the box is set up, so every control can
    // be checked here. The IdOk it returns becomes ShowAboutBox's result.
    fw::hooks().dialog = [&](fw::Dialog& d) {
        auto& dlg = dynamic_cast<CAboutDlg&>(d);
        ++seen;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Kelvane"));
        EXPECT_EQ(dlg.GetDlgItemText(periphery::kAboutBuildWidth), QStringLiteral("(64 bit)"));
        EXPECT_EQ(dlg.GetDlgItemText(periphery::kAboutText),
                  QString(periphery::AboutText()).remove(QLatin1Char('\r')));
        EXPECT_EQ(dlg.m_MailLink->text(), periphery::MakerMailAddress());
        EXPECT_EQ(dlg.m_WebLink->text(), periphery::MakerWebAddress());
        EXPECT_EQ(dlg.m_MailLink->GetURL(), QStringLiteral("mailto:") + periphery::MakerMailAddress());
        EXPECT_EQ(dlg.m_WebLink->GetURL(), periphery::MakerWebAddress());
        // Sizes are given in dialog units and turned into pixels by the dialog's own units, so the
        // check holds at any font metrics.
        EXPECT_EQ(dlg.size(), dlg.units().toPixels(0, 0, 273, 206).size());
        EXPECT_EQ(dlg.m_Edit->geometry(), dlg.units().toPixels(45, 112, 221, 44));
        // The owner's look: button face and the arrow cursor.
        EXPECT_EQ(dlg.m_Edit->palette().color(QPalette::Base),
                  QApplication::palette().color(QPalette::Button));
        return int(fw::IdOk);
    };
    EXPECT_EQ(ShowAboutBox(), int(fw::IdOk));
    // One call means the box went through the dialog hook exactly once.
    EXPECT_EQ(seen, 1);
}

TEST(AboutBox, EditShowsNoCaretTakesNoTextAndScrollsByKeys)
{
    Hooked h;
    CAboutDlg dlg;
    dlg.initialize();
    dlg.show();
    // The dialog must be shown and exposed before key clicks reach the edit.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    MCEditDisabledMulti* e = dlg.m_Edit;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(e->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(e->cursorWidth(), 0);
    EXPECT_TRUE(e->isReadOnly());
    const QString before = e->toPlainText();
    QTest::keyClicks(e, QStringLiteral("typed"));
    QTest::keyClick(e, Qt::Key_Delete);
    // Read-only with no text interaction: neither typing nor Delete changes the text.
    EXPECT_EQ(e->toPlainText(), before);
    EXPECT_TRUE(e->textCursor().selectedText().isEmpty());
    // The long text scrolls: the keys move it since nothing else would.
    QScrollBar* bar = e->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::keyClick(e, Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    QTest::keyClick(e, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
}

TEST(AboutBox, LinksOpenTheirAddressesAndChangeColour)
{
    Hooked h;
    CAboutDlg dlg;
    dlg.initialize();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    MCHyperLink* mail = dlg.m_MailLink;
    MCHyperLink* web = dlg.m_WebLink;
    const auto textColour = [](const QLabel* l) { return l->palette().color(QPalette::WindowText); };
    EXPECT_EQ(textColour(mail), QColor(0, 0, 255));
    EXPECT_EQ(textColour(web), QColor(0, 0, 255));

    // The local, scene and global positions are all (2, 2), inside the label, so the link takes it
    // as the mouse entering.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(mail, &enter);
    EXPECT_EQ(textColour(mail), QColor(255, 0, 0));
    QTest::mouseClick(mail, Qt::LeftButton, {}, QPoint(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(mail, &leave);
    // After the click and the leave, the mail link keeps the visited colour. The web link, never
    // touched, stays blue.
    EXPECT_EQ(textColour(mail), QColor(128, 0, 128));
    EXPECT_EQ(textColour(web), QColor(0, 0, 255));

    QTest::mouseClick(web, Qt::LeftButton, {}, QPoint(2, 2));
    // One entry per click, in order: the mail link opens its mailto address, the web link its
    // plain address.
    ASSERT_EQ(h.opened.size(), 2);
    EXPECT_EQ(h.opened[0], QStringLiteral("mailto:") + periphery::MakerMailAddress());
    EXPECT_EQ(h.opened[1], periphery::MakerWebAddress());
    // OK closes the box.
    dlg.clickButton(fw::IdOk);
    EXPECT_TRUE(dlg.ended());
    EXPECT_EQ(dlg.result(), int(fw::IdOk));
}

TEST(AboutBox, IconIsOurOwn)
{
    fwtest::app();
    const QIcon icon = periphery::AppIcon();
    ASSERT_FALSE(icon.isNull());
    // The icon is drawn at 32 by 32, so (16, 16) is its centre and (0, 0) a corner.
    const QImage img = icon.pixmap(32, 32).toImage();
    EXPECT_EQ(img.size(), QSize(32, 32));
    // Corners stay clear, the middle is painted.
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(16, 16)), 255);
}
