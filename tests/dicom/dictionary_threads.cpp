// Look-ups from two threads at once, as the reslice workers do when they decode frames on demand
// while the UI thread reads headers: the first use builds the dictionary, later ones only read.
#include "dicom/charset.h"
#include "dicom/dicom_tag.h"
#include "dicom/dictionary.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each thread counts into its own Result, so the counters need no locking and are read only after
// join.
struct Result {
    int mismatches = 0;
};

void Work(std::atomic<bool>& go, Result& result)
{
    // Spins until the main thread sets go, so both workers begin their look-ups together and race
    // on the dictionary's first use.
    while (!go.load())
        std::this_thread::yield();
    // Wrong answers are counted, not asserted, and the main thread checks each count after join;
    // each round covers the dictionary, charset conversion and tag copying.
    for (int round = 0; round < 300; ++round) {
        CDicomTag name(0x0010, 0x0010, QString::fromUtf8("Buc^Jérôme"), "ISO_IR 100");
        if (name.GetVR() != "PN" || name.m_strName != "Patient's Name")
            ++result.mismatches;
        if (name.GetValueText("ISO_IR 100") != QString::fromUtf8("Buc^Jérôme"))
            ++result.mismatches;
        CDicomTag overlay(0x6002, 0x3000);
        if (overlay.GetVR() != "OW" || overlay.GetName() != "Overlay Data")
            ++result.mismatches;
        CDicomTag missing(0x0011, 0x1010);
        if (!missing.GetVR().isEmpty() || !GetDictionaryName(0x0011, 0x1010).isEmpty())
            ++result.mismatches;
        if (DecodeDicomText("\x1b$B;3ED\x1b(B", "\\ISO 2022 IR 87") != QString::fromUtf8("山田"))
            ++result.mismatches;
        if (WideToAnsiStatic(QString::fromUtf8("é")) != QByteArray("\xe9"))
            ++result.mismatches;
        CDicomTag copy(&name);
        if (!CompareTags(&copy, &name))
            ++result.mismatches;
    }
}

}  // namespace

TEST(DictionaryThreads, TwoThreadsLookUpAtOnce)
{
    std::atomic<bool> go{false};
    Result a, b;
    std::thread first(Work, std::ref(go), std::ref(a));
    std::thread second(Work, std::ref(go), std::ref(b));
    // Set only after both threads exist, so neither can start early.
    go = true;
    first.join();
    second.join();
    EXPECT_EQ(a.mismatches, 0);
    EXPECT_EQ(b.mismatches, 0);
    const size_t keys = TheDicomDictionary().GetKeyCount();
    // go is still true, so this single-threaded pass starts at once; an unchanged key count
    // afterwards shows that later look-ups add no keys.
    Work(go, a);
    EXPECT_EQ(TheDicomDictionary().GetKeyCount(), keys);
}
