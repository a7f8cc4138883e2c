/*
 * Drives MCDialog3D against a fake 3D window and a fake volume document, and checks what the
 * dialog asks of each. The dialog gets its window through a factory lambda: the dialog owns the
 * window, and the fixture keeps a raw pointer to it so tests can read back the recorded technique,
 * thresholds, rebuilds and volume after initialize(). Message boxes go through the framework hook
 * into a list, so failure texts can be checked without showing anything. The tests cover opening
 * on MIP at zero, MIP following each slider move, iso-surface rebuilding once per finished drag or
 * step, and failures ending the dialog with -1.
 */
#include "views/dialog_3d.h"

#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"

#include <QComboBox>
#include <QSlider>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stands for the OpenGL window: records what the dialog asks of it.
struct FakeWindow : MCWindow3D {
    // What Create returns and what IsCreated reports afterwards; open(doc, false) sets it false to
    // make window creation fail.
    bool createResult = true;
    bool created = false;
    // Starts at RenderISO, so finding RenderMIP after opening shows that the dialog chose MIP
    // itself.
    Technique technique = Technique::RenderISO;
    // The starting isovalue of 0.5 is what the slider must show as 50 when the iso-surface is
    // chosen.
    float limit = 0.0f, isovalue = 0.5f;
    int rebuilds = 0;
    // Every value passed to SetThreshold, in call order, under either technique.
    std::vector<float> thresholds;
    MCVolumeSamples volume;
    // Keeps the sample descriptor the dialog passed, so tests can compare its data pointer, sizes,
    // extents and identity with the document's.
    bool Create(QWidget*, const QRect&, bool, const MCVolumeSamples& v) override
    {
        volume = v;
        created = createResult;
        return createResult;
    }
    void Destroy() override { created = false; }
    bool IsCreated() const override { return created; }
    // Splits by the current technique: under MIP only the limit moves; otherwise the isovalue
    // moves and counts as one rebuild, which is how the tests count rebuilds.
    void SetThreshold(float v) override
    {
        thresholds.push_back(v);
        if (technique == Technique::RenderMIP) {
            limit = v;
        } else {
            isovalue = v;
            ++rebuilds;
        }
    }
    Technique GetTechnique() const override { return technique; }
    void SetTechnique(Technique t) override { technique = t; }
    float GetMipLimit() const override { return limit; }
    float GetIsovalue() const override { return isovalue; }
    bool SaveImage(const QString&) override { return false; }
};

// A 4 x 3 x 2 volume whose normalized samples exist only after a successful BuildNormalizedVolume;
// before that the data pointer is null and the identity is 0.
struct FakeDocument : MCVolumeDocument {
    // 24 samples, matching width x height x frame count.
    std::vector<float> samples = std::vector<float>(4 * 3 * 2, 0.5f);
    bool built = false, buildSucceeds = true;
    int builds = 0;
    const float* GetNormalizedVolume() const override { return built ? samples.data() : nullptr; }
    uint64_t GetVolumeIdentity() const override { return built ? 77 : 0; }
    // Counts every call; with buildSucceeds false the volume stays unbuilt, so GetNormalizedVolume
    // keeps returning null.
    bool BuildNormalizedVolume() override
    {
        ++builds;
        built = buildSucceeds;
        return built;
    }
    int GetImageWidth() const override { return 4; }
    int GetImageHeight() const override { return 3; }
    int GetFrameCount() const override { return 2; }
    float GetExtentX() const override { return 1.0f; }
    float GetExtentY() const override { return 0.75f; }
    float GetExtentZ() const override { return 0.5f; }
};

class Dialog3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        // Reset here and again in TearDown, so a hook capturing this fixture does not carry over
        // into another test.
        fw::resetHooks();
        // Records each message text and answers OK, so failures can be checked without a real box.
        fw::hooks().messageBox = [this](const QString& t, fw::Icon, int) {
            messages << t;
            return int(fw::IdOk);
        };
    }
    void TearDown() override { fw::resetHooks(); }
    std::unique_ptr<MCDialog3D> open(MCVolumeDocument* doc, bool createResult = true)
    {
        // The dialog runs this factory to get its window; fake keeps a raw pointer while ownership
        // passes to the dialog, so the pointer is valid only while the dialog lives.
        auto dlg = std::make_unique<MCDialog3D>(doc, [this, createResult] {
            auto w = std::make_unique<FakeWindow>();
            w->createResult = createResult;
            fake = w.get();
            return std::unique_ptr<MCWindow3D>(std::move(w));
        });
        dlg->initialize();
        return dlg;
    }
    void choose(MCDialog3D& dlg, int index)
    {
        dlg.combo()->setCurrentIndex(index);
        // In Qt, setCurrentIndex alone does not emit activated, which is sent only for user
        // choices, so the signal is emitted by hand to reach the dialog's handler.
        emit dlg.combo()->activated(index);
    }
    FakeWindow* fake = nullptr;
    QStringList messages;
};

TEST_F(Dialog3D, OpensOnMipAtZeroWithTheDocumentsVolume)
{
    FakeDocument doc;
    auto dlg = open(&doc);
    EXPECT_FALSE(dlg->ended());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("3D Window"));
    EXPECT_EQ(doc.builds, 1);  // built on demand
    ASSERT_TRUE(fake && fake->created);
    EXPECT_EQ(fake->volume.data, doc.samples.data());
    EXPECT_EQ(fake->volume.width, 4u);
    EXPECT_EQ(fake->volume.height, 3u);
    EXPECT_EQ(fake->volume.depth, 2u);
    EXPECT_EQ(fake->volume.extentY, 0.75f);
    EXPECT_EQ(fake->volume.identity, 77u);
    EXPECT_EQ(fake->technique, MCWindow3D::Technique::RenderMIP);
    EXPECT_EQ(dlg->combo()->currentIndex(), 0);
    EXPECT_EQ(dlg->combo()->itemText(1), QStringLiteral("Iso-surface"));
    EXPECT_EQ(dlg->slider()->value(), 0);
    EXPECT_EQ(dlg->slider()->maximum(), 100);
    // Opening at zero sends no threshold.
    EXPECT_TRUE(fake->thresholds.empty());
    // A volume that exists is not built again.
    FakeDocument ready;
    ready.built = true;
    auto again = open(&ready);
    EXPECT_EQ(ready.builds, 0);
}

TEST_F(Dialog3D, MipFollowsEveryMove)
{
    FakeDocument doc;
    auto dlg = open(&doc);
    // With the thumb held, each value still reaches the window under MIP: slider 20 gives 0.2 and
    // slider 30 gives 0.3.
    dlg->slider()->setSliderDown(true);
    dlg->slider()->setValue(20);
    dlg->slider()->setValue(30);
    EXPECT_EQ(fake->thresholds, (std::vector<float>{0.2f, 0.3f}));
    EXPECT_FLOAT_EQ(fake->limit, 0.3f);
}

TEST_F(Dialog3D, IsoSurfaceRebuildsOnceWhenTheDragEnds)
{
    FakeDocument doc;
    auto dlg = open(&doc);
    choose(*dlg, 1);
    EXPECT_EQ(fake->technique, MCWindow3D::Technique::RenderISO);
    EXPECT_EQ(dlg->slider()->value(), 50);  // the isovalue, moved without a rebuild
    EXPECT_EQ(fake->rebuilds, 0);

    QSlider* s = dlg->slider();
    s->setSliderDown(true);
    s->setValue(55);
    s->setValue(60);
    s->setValue(65);
    // While the thumb is held, iso-surface values do not reach the window.
    EXPECT_EQ(fake->rebuilds, 0);
    s->setSliderDown(false);  // releases the thumb
    // Release sends the last value once: 65 becomes an isovalue of 0.65.
    EXPECT_EQ(fake->rebuilds, 1);
    EXPECT_FLOAT_EQ(fake->isovalue, 0.65f);

    // A key step moves without a held thumb: one rebuild.
    s->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step adds 1, taking 65 to 66, which is an isovalue of 0.66.
    EXPECT_EQ(fake->rebuilds, 2);
    EXPECT_FLOAT_EQ(fake->isovalue, 0.66f);

    // Back to MIP: the slider shows the limit last set (0 here), and moving it there changes nothing.
    choose(*dlg, 0);
    EXPECT_EQ(fake->technique, MCWindow3D::Technique::RenderMIP);
    EXPECT_EQ(dlg->slider()->value(), 0);
    EXPECT_EQ(fake->rebuilds, 2);
    EXPECT_FLOAT_EQ(fake->limit, 0.0f);
}

TEST_F(Dialog3D, FailuresEndTheDialogWithMinusOne)
{
    // No document: no message.
    auto none = open(nullptr);
    EXPECT_TRUE(none->ended());
    EXPECT_EQ(none->result(), -1);
    EXPECT_TRUE(messages.isEmpty());

    FakeDocument doc;
    // A window whose Create fails shows one message and ends the dialog.
    auto failed = open(&doc, false);
    EXPECT_TRUE(failed->ended());
    EXPECT_EQ(failed->result(), -1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("3D window could not be created   ")});

    // A volume that could not be built counts as a window that could not be made.
    messages.clear();
    FakeDocument noVolume;
    noVolume.buildSucceeds = false;
    auto nullVolume = open(&noVolume);
    EXPECT_TRUE(nullVolume->ended());
    EXPECT_EQ(nullVolume->result(), -1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("3D window could not be created   ")});
}

}  // namespace
