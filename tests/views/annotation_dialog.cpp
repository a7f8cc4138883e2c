// The annotation dialog headless: what it starts from, the check box, the font and colour choices in
// points, the text taken from a header element with its link, the length check on OK, and a missing
// document. Modal pieces are answered through the framework's hooks and the header-list opener.

#include "views/add_annotation_dialog.h"

#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/numeric.h"
#include "framework/profile.h"
#include "imaging/controls/color_dialog.h"
#include "views/app_state.h"
#include "views/header_list_opener.h"
#include "views/kelvane_doc.h"
#include "views/support/doc_series.h"
#include "volume/options_scope.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Fixture for the dialog tests. Each test starts with hooks reset, message boxes recorded into
// `messages` and answered OK, and a global app state that carries the annotation style. TearDown
// clears the header-list opener and the app state before `app` is destroyed, because the global
// pointer refers to this member.
class AnnotationDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        fw::resetHooks();
        // Records each message box and answers OK so nothing modal blocks. The length test
        // compares the recorded texts.
        fw::hooks().messageBox = [this](const QString& text, fw::Icon, int) {
            messages.push_back(text);
            return fw::IdOk;
        };
        // The dialog reads its starting font, size and colour from this state, so it must be set
        // before any dialog is constructed.
        SetAppState(&app);
        app.m_strAnnoFontName = QStringLiteral("Style Face");
        app.m_nAnnoFontHeight = 14;
        app.m_clrAnno = 0x0000FF;  // red as 0x00BBGGRR
        app.m_bAnnoBold = 0;
    }
    void TearDown() override
    {
        HeaderListOpenerSlot() = {};
        SetAppState(nullptr);
        fw::resetHooks();
    }
    // Writes a series of `frames` slices with slice locations "0", "1", … into `tree` and opens it
    // in `doc`. It returns true only when the write succeeds and the document reports exactly that
    // many frames.
    bool Open(int frames)
    {
        std::vector<kt::DocSlice> slices(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            slices[size_t(i)].sliceLocation = std::to_string(i);
        if (!writer.Write(tree, slices))
            return false;
        doc.OpenSeries(tree, 0, 0, 0);
        return doc.GetFrameCount() == frames;
    }
    // Runs the dialog modally; `drive` acts on it inside and gives the result it ends with.
    int Run(MCDlgAddAnnotation& dlg, const std::function<int(MCDlgAddAnnotation&)>& drive)
    {
        // The hook captures `drive` by reference and stays installed after Run returns. It is only
        // called inside DoModal, while `drive` still lives. The cast relies on the hook only ever
        // receiving the dialog passed here.
        fw::hooks().dialog = [&](fw::Dialog& d) { return drive(static_cast<MCDlgAddAnnotation&>(d)); };
        return dlg.DoModal();
    }

    OptionsScope options;
    MCAppState app;
    CKelvaneDoc doc;
    kt::DocSeriesWriter writer;
    CDicomDir tree;
    std::vector<QString> messages;
};

// With a null document, initialisation fails. DoModal returns -1 before the dialog hook runs, so
// `drive` never executes.
TEST_F(AnnotationDialog, NoDocumentEndsAtInitialisationWithMinusOne)
{
    MCDlgAddAnnotation dlg(nullptr, nullptr);
    bool shown = false;
    EXPECT_EQ(Run(dlg,
                  [&](MCDlgAddAnnotation&) {
                      shown = true;
                      return int(fw::IdOk);
                  }),
              -1);
    EXPECT_FALSE(shown);
}

// Bold and underline are turned on in the style after Open, so the constructor reads them. Bold
// becomes weight 800, underline becomes 1, and the style height 14 becomes the label size.
TEST_F(AnnotationDialog, StartsAsANewTextInTheCurrentStyleSizedForTheImage)
{
    ASSERT_TRUE(Open(2));
    app.m_bAnnoBold = 1;
    app.m_bAnnoUnderline = 1;
    MCDlgAddAnnotation dlg(nullptr, &doc);
    const MCAnnotation& item = dlg.m_AnnotationItem;
    EXPECT_EQ(item.m_nType, MCAnnotation::Text);
    ASSERT_NE(item.m_pFont, nullptr);
    EXPECT_EQ(item.m_pFont->faceName, "Style Face");
    EXPECT_EQ(item.m_pFont->weight, 800);
    EXPECT_EQ(item.m_pFont->underline, 1);
    EXPECT_EQ(item.m_pFont->italic, 0);
    EXPECT_EQ(item.m_nLabelSize, 14);
    // The colour bytes run blue, green, red, reserved, so red 0x0000FF lands in the third byte.
    // The colour test relies on the same order.
    EXPECT_EQ(item.m_Color, (MCColorBytes{0, 0, 0xFF, 0}));
    EXPECT_EQ(item.m_nImageWidth, 64);
    EXPECT_EQ(item.m_nImageHeight, 48);
    EXPECT_EQ(dlg.m_strDialogTitle, "Add Annotation");
    // Each dialog prepares an item of its own.
    MCDlgAddAnnotation other(nullptr, &doc);
    EXPECT_NE(other.m_AnnotationItem.m_nId, item.m_nId);
}

// Each frame count gets its own document with the apply-to-all flag set. This shows the box is
// enabled only for 3 frames, yet ticked for both counts.
TEST_F(AnnotationDialog, CheckBoxEnabledOnlyWithSeveralFramesButAlwaysShowsTheFlag)
{
    for (int frames : {1, 3}) {
        SCOPED_TRACE(frames);
        CKelvaneDoc fresh;
        kt::DocSeriesWriter w;
        CDicomDir t;
        std::vector<kt::DocSlice> slices(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            slices[size_t(i)].sliceLocation = std::to_string(i);
        ASSERT_TRUE(w.Write(t, slices));
        fresh.OpenSeries(t, 0, 0, 0);
        fresh.m_bApplyAnnotationsToAll = 1;
        MCDlgAddAnnotation dlg(nullptr, &fresh);
        bool enabled = false, checked = false;
        Run(dlg, [&](MCDlgAddAnnotation& d) {
            enabled = d.m_ctlApplyToAll->isEnabled();
            checked = d.m_ctlApplyToAll->isChecked();
            return int(fw::IdCancel);
        });
        EXPECT_EQ(enabled, frames > 1);
        EXPECT_TRUE(checked);
    }
}

TEST_F(AnnotationDialog, OkTakesTextAndCheckAndCancelLeavesThem)
{
    ASSERT_TRUE(Open(2));
    MCDlgAddAnnotation dlg(nullptr, &doc);
    // A button click ends the dialog with that button's result. What `drive` returns afterwards is
    // not what DoModal gives: here OK wins over the returned Cancel.
    EXPECT_EQ(Run(dlg,
                  [](MCDlgAddAnnotation& d) {
                      d.m_ctlAnnotationText->setText(QStringLiteral("Caries 36"));
                      // One click turns the box on, so it starts unticked for this document; the
                      // expected flag of 1 depends on that.
                      d.m_ctlApplyToAll->click();
                      d.clickButton(fw::IdOk);
                      return int(fw::IdCancel);
                  }),
              fw::IdOk);
    EXPECT_EQ(dlg.m_AnnotationItem.m_strText.value_or(QString()), "Caries 36");
    EXPECT_EQ(dlg.m_bApplyToAllFrames, 1);

    MCDlgAddAnnotation cancelled(nullptr, &doc);
    EXPECT_EQ(Run(cancelled,
                  [](MCDlgAddAnnotation& d) {
                      d.m_ctlAnnotationText->setText(QStringLiteral("gone"));
                      d.clickButton(fw::IdCancel);
                      return int(fw::IdOk);
                  }),
              fw::IdCancel);
    // Cancel leaves the text unset rather than empty, even though it was typed.
    EXPECT_FALSE(cancelled.m_AnnotationItem.m_strText.has_value());
}

TEST_F(AnnotationDialog, FontHeightGoesThroughDeviceUnitsAndBackInPoints)
{
    ASSERT_TRUE(Open(1));
    MCDlgAddAnnotation dlg(nullptr, &doc);
    // The point-to-pixel arithmetic below assumes 96 DPI.
    ASSERT_EQ(dlg.logicalDpiY(), 96);
    std::vector<int> shown;
    std::optional<QFont> answer;
    fw::hooks().font = [&](const QFont& initial) {
        shown.push_back(initial.pixelSize());
        return answer;
    };
    // The style's 14 points show as MulDiv(14, 96, 72) = 18.67, rounded to 19 pixels. Two cancels
    // leave it at 19. The chosen 32 pixels become 32 × 72 / 96 = 24 points. The last cancel then
    // shows 32 and keeps 24.
    Run(dlg, [&](MCDlgAddAnnotation& d) {
        d.OnFont();  // cancelled
        d.OnFont();  // cancelled again: the same size
        QFont bold(QStringLiteral("Chosen Face"));
        bold.setPixelSize(32);  // 24 points at 96 DPI
        bold.setWeight(QFont::Bold);
        bold.setItalic(true);
        answer = bold;
        d.OnFont();
        answer.reset();
        d.OnFont();
        return int(fw::IdCancel);
    });
    EXPECT_EQ(shown, (std::vector<int>{19, 19, 19, 32}));
    const MCAnnotation& item = dlg.m_AnnotationItem;
    EXPECT_EQ(item.m_nLabelSize, 24);
    EXPECT_EQ(item.m_pFont->faceName, "Chosen Face");
    // QFont::Bold is stored as weight 700, not as the 800 the style's bold flag gives.
    EXPECT_EQ(item.m_pFont->weight, 700);
    EXPECT_EQ(item.m_pFont->italic, 1);
    EXPECT_EQ(item.m_pFont->underline, 0);
}

TEST_F(AnnotationDialog, EditedItemOpensTheFontDialogWithItsOwnFont)
{
    ASSERT_TRUE(Open(1));
    MCDlgAddAnnotation dlg(nullptr, &doc);
    MCAnnotation edited(MCAnnotation::Text);
    edited.m_pFont->faceName = QStringLiteral("Item Face");
    edited.m_pFont->weight = 800;
    edited.m_pFont->underline = 1;
    edited.m_nLabelSize = 30;
    edited.SetText(QStringLiteral("old"));
    dlg.m_AnnotationItem.Assign(edited);
    dlg.m_AnnotationItem.m_nId = edited.m_nId;
    QFont shown;
    fw::hooks().font = [&](const QFont& initial) {
        shown = initial;
        // Answering with the initial font unchanged must round-trip. The 30-point size is shown as
        // 40 pixels, and it comes back as 30 with the item's face intact.
        return std::optional<QFont>(initial);  // OK without a change
    };
    QString textShown;
    Run(dlg, [&](MCDlgAddAnnotation& d) {
        textShown = d.m_ctlAnnotationText->text();
        d.OnFont();
        return int(fw::IdCancel);
    });
    EXPECT_EQ(textShown, "old");
    EXPECT_EQ(shown.family(), "Item Face");
    EXPECT_EQ(shown.weight(), 800);
    EXPECT_TRUE(shown.underline());
    EXPECT_EQ(shown.pixelSize(), fw::MulDiv(30, 96, 72));
    EXPECT_EQ(dlg.m_AnnotationItem.m_pFont->faceName, "Item Face");
    EXPECT_EQ(dlg.m_AnnotationItem.m_nLabelSize, 30);
}

TEST_F(AnnotationDialog, ColourChoiceSetsTheItemAndSavesCustomColoursEitherWay)
{
    ASSERT_TRUE(Open(1));
    MCDlgAddAnnotation dlg(nullptr, &doc);
    std::optional<QColor> answer;
    QColor initial;
    // The hook writes custom slot 3 on every call and returns `answer`. The first call returns no
    // colour, which keeps red. The second returns QColor(0, 200, 10), which is stored as bytes
    // {10, 200, 0, 0}.
    fw::hooks().color = [&](fw::ColorChoice& choice) {
        initial = choice.initial;
        choice.custom[3] = 0x123456;
        return answer;
    };
    Run(dlg, [&](MCDlgAddAnnotation& d) {
        d.OnColor();
        answer = QColor(0, 200, 10);
        d.OnColor();
        return int(fw::IdCancel);
    });
    EXPECT_EQ(initial, QColor(255, 0, 0));  // the item's colour, which the cancelled choice kept
    EXPECT_EQ(dlg.m_AnnotationItem.m_Color, (MCColorBytes{10, 200, 0, 0}));
    // The custom colours written by the colour dialog are read back from the profile under "Custom
    // Colors", key "3".
    EXPECT_EQ(fw::Profile::getInt(QStringLiteral("Custom Colors"), QStringLiteral("3"), 0), 0x123456);
}

TEST_F(AnnotationDialog, HelpAsksForItsContext)
{
    ASSERT_TRUE(Open(1));
    MCDlgAddAnnotation dlg(nullptr, &doc);
    unsigned context = 0;
    fw::hooks().help = [&](unsigned c) { context = c; };
    Run(dlg, [](MCDlgAddAnnotation& d) {
        d.clickButton(MCDlgAddAnnotation::IDC_HELP_BUTTON);
        return int(fw::IdCancel);
    });
    // The help hook receives the dialog's own fixed context number.
    EXPECT_EQ(context, 0x200B8u);
}

TEST_F(AnnotationDialog, FromHeaderTakesTextAndLinksOnlyTextElements)
{
    ASSERT_TRUE(Open(1));
    ASSERT_NE(doc.m_Series.m_pMergedHeader, nullptr);
    ASSERT_NE(doc.m_Series.m_pMergedHeader->FindTag(0x0010, 0x0010), nullptr);
    struct Pick {
        int result;
        int group, element;
        QString value;
    };
    std::vector<Pick> picks;
    std::vector<std::pair<int, int>> preselected;
    size_t next = 0;
    // Stands in for the header list. It records which element the request preselects, then answers
    // from `picks` in call order, so every OnFromHeader call needs a pick pushed first.
    HeaderListOpenerSlot() = [&](HeaderListRequest& r) {
        preselected.emplace_back(r.tagGroup, r.tagElement);
        const Pick& p = picks[next++];
        r.tagGroup = p.group;
        r.tagElement = p.element;
        r.tagValue = p.value;
        return p.result;
    };
    MCDlgAddAnnotation dlg(nullptr, &doc);
    auto pick = [&](const Pick& p) {
        picks.push_back(p);
        dlg.OnFromHeader();
    };
    QStringList texts;
    Run(dlg, [&](MCDlgAddAnnotation& d) {
        // OK with no row, then Cancel on a row: neither changes the text, which stays empty.
        pick({fw::IdOk, -1, -1, QString()});  // OK without a row
        pick({fw::IdCancel, 0x0010, 0x0010, QStringLiteral("x")});
        texts << d.m_ctlAnnotationText->text();
        // The patient-name element is a text element, so it sets both the text and the header
        // link.
        pick({fw::IdOk, 0x0010, 0x0010, QStringLiteral("DOE^JOHN")});
        texts << d.m_ctlAnnotationText->text();
        // Rejected elements: group 0028, element 0000, (0002,0010), unknown, OB, OW, SQ, UN.
        const std::vector<std::pair<int, int>> rejected = {
            {0x0028, 0x0010}, {0x0008, 0x0000}, {0x0002, 0x0010}, {0x0011, 0x0099},
            {0x0002, 0x0001}, {0x6000, 0x3000}, {0x0008, 0x1140}, {0x0072, 0x006D}};
        // Each rejected element still replaces the text with its value. The link and the linked
        // flag stay on the patient name. The last value, "v%1" with 0x0072, reads "v114".
        for (const auto& [g, e] : rejected) {
            pick({fw::IdOk, g, e, QStringLiteral("v%1").arg(g)});
            EXPECT_TRUE(d.m_AnnotationItem.m_bHeaderLinked);
            const CDicomTag* link = d.m_AnnotationItem.m_pHeaderTag.get();
            EXPECT_TRUE(link && link->GetGroup() == 0x0010 && link->GetElement() == 0x0010);
        }
        texts << d.m_ctlAnnotationText->text();
        return int(fw::IdCancel);
    });
    EXPECT_EQ(texts, (QStringList{QString(), "DOE^JOHN", "v114"}));
    ASSERT_GE(preselected.size(), 4u);
    EXPECT_EQ(preselected[0], std::make_pair(-1, -1));
    // The fourth request, the first rejected pick, is made after the patient name was linked, so
    // that row comes preselected. The first request, with no link, preselects (-1, -1).
    EXPECT_EQ(preselected[3], std::make_pair(0x0010, 0x0010));  // the linked row is preselected
    EXPECT_EQ(dlg.m_AnnotationItem.m_strText.value_or(QString()), "v114");
}

TEST_F(AnnotationDialog, OverlongHeaderValueIsRefusedAtOkAndTheDialogStaysOpen)
{
    ASSERT_TRUE(Open(1));
    // Every header pick answers with the patient name holding 70 characters, over the 64-character
    // limit.
    HeaderListOpenerSlot() = [](HeaderListRequest& r) {
        r.tagGroup = 0x0010;
        r.tagElement = 0x0010;
        r.tagValue = QString(70, QLatin1Char('A'));
        return int(fw::IdOk);
    };
    MCDlgAddAnnotation dlg(nullptr, &doc);
    bool endedAfterOk = true;
    int length = 0;
    const int result = Run(dlg, [&](MCDlgAddAnnotation& d) {
        d.clickButton(MCDlgAddAnnotation::IDC_FROM_HEADER);
        length = int(d.m_ctlAnnotationText->text().size());
        // OK is refused with one message, and the dialog stays open, so `ended()` is false. The
        // Cancel click then ends it with IdCancel.
        d.clickButton(fw::IdOk);
        endedAfterOk = d.ended();
        d.clickButton(fw::IdCancel);
        return int(fw::IdCancel);
    });
    EXPECT_EQ(length, 70);
    EXPECT_FALSE(endedAfterOk);
    EXPECT_EQ(result, fw::IdCancel);
    EXPECT_EQ(messages, (std::vector<QString>{"Please enter no more than 64 characters."}));
}

}  // namespace
