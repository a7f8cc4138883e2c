// Study tree: filing files by patient, study and series, the two ordering passes, skipped files,
// absolute names, one level up, the series template, copies, selection and the memory need.

#include "dicom/dicom_dir.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/file_names.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

using kt::DicomBytes;

namespace {

// A small image file; attributes given as (key -> text value), absent when the text is null.
struct Image {
    // The defaults make every image file identically, so each test changes only the key it wants
    // to split on.
    std::string patientName = "Doe^J";
    std::string patientId = "P1";
    std::string studyDate = "20240101";
    std::string studyId = "1";
    std::string studyUid = "1.2.3";
    std::string studyDescription = "Jaw";
    std::string seriesUid = "1.2.3.4";
    // Series and instance numbers are pointers so that null leaves the element out of the file.
    const char* seriesNumber = "1";
    std::string modality = "CT";
    const char* instanceNumber = "1";
    uint16_t rows = 4;
    std::string sliceThickness = "0.5";
};

// Makes a text value even in length: UIDs are padded with NUL and other text with a space.
std::string Even(std::string s, char pad = ' ')
{
    if (s.size() % 2)
        s.push_back(pad);
    return s;
}

std::vector<uint8_t> ImageBytes(const Image& im)
{
    // Explicit VR little endian; (0008,0016) names CT Image Storage.
    DicomBytes b = kt::Part10("1.2.840.10008.1.2.1");
    b.element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY");
    b.element(0x0008, 0x0016, "UI", Even("1.2.840.10008.5.1.4.1.1.2", '\0'));
    // Not passed through Even: the default date is already 8 characters.
    b.element(0x0008, 0x0020, "DA", im.studyDate);
    b.element(0x0008, 0x0060, "CS", Even(im.modality));
    b.element(0x0008, 0x1030, "LO", Even(im.studyDescription));
    b.element(0x0010, 0x0010, "PN", Even(im.patientName));
    b.element(0x0010, 0x0020, "LO", Even(im.patientId));
    b.element(0x0018, 0x0050, "DS", Even(im.sliceThickness));
    b.element(0x0020, 0x000D, "UI", Even(im.studyUid, '\0'));
    b.element(0x0020, 0x000E, "UI", Even(im.seriesUid, '\0'));
    b.element(0x0020, 0x0010, "SH", Even(im.studyId));
    if (im.seriesNumber)
        b.element(0x0020, 0x0011, "IS", Even(im.seriesNumber));
    if (im.instanceNumber)
        b.element(0x0020, 0x0013, "IS", Even(im.instanceNumber));
    b.elementU16(0x0028, 0x0002, "US", {1});
    b.element(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    b.elementU16(0x0028, 0x0010, "US", {im.rows});
    b.elementU16(0x0028, 0x0011, "US", {4});
    b.elementU16(0x0028, 0x0100, "US", {16});
    b.elementU16(0x0028, 0x0101, "US", {12});
    b.elementU16(0x0028, 0x0102, "US", {11});
    // Pixel data is rows × 4 columns × 2 bytes, so changing rows also changes the file size.
    b.element(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(size_t(im.rows) * 4 * 2, 0));
    return b.bytes();
}

// Returns the file names in the series' current image order, which is what the ordering tests
// compare.
std::vector<QString> ImageNames(const CDicomDirSeries& series)
{
    std::vector<QString> names;
    for (const auto& image : series.m_Images)
        names.push_back(image->GetFileName());
    return names;
}

// Writes the images as IM1, IM2, ... into a fresh folder and files them in that order.
struct Built {
    // Members are destroyed in reverse order, so the tree goes before its folder is removed.
    kt::TempFolder tmp;
    CDicomDir tree;
    explicit Built(const std::vector<Image>& images, const QString& templatePath = QString())
    {
        // Filed in list order (a folder scan would give the file system's order).
        CFileNames names;
        for (size_t i = 0; i < images.size(); ++i) {
            tmp.write(QStringLiteral("IM%1").arg(i + 1), ImageBytes(images[i]));
            // The names are relative; they resolve only because the root is set before AddFiles.
            names.AddUnique(QStringLiteral("IM%1").arg(i + 1));
        }
        tree.m_strRootFolder = tmp.root();
        tree.AddFiles(names, templatePath);
    }
};

}  // namespace

TEST(StudyTreeBuild, PatientsDifferByNameOrIdExactly)
{
    Image a, b, c;
    b.patientId = "P2";
    c.patientName = "DOE^J";
    // Name and ID are compared case by case: "DOE^J" is a third patient, and the repeated a joins
    // the first series.
    Built built({a, b, c, a});
    ASSERT_EQ(built.tree.m_Patients.size(), 3u);
    EXPECT_EQ(built.tree.m_Patients[0]->m_strPatientName, QStringLiteral("Doe^J"));
    EXPECT_EQ(built.tree.m_Patients[0]->m_strPatientID, QStringLiteral("P1"));
    EXPECT_EQ(built.tree.m_Patients[1]->m_strPatientID, QStringLiteral("P2"));
    EXPECT_EQ(built.tree.m_Patients[2]->GetPatientName(), QStringLiteral("DOE^J"));
    EXPECT_EQ(built.tree.m_Patients[0]->m_Studies[0]->m_Series[0]->m_Images.size(), 2u);
    EXPECT_EQ(built.tree.GetRootFolder(), built.tmp.root());
    EXPECT_EQ(built.tree.m_Patients[0]->m_Studies[0]->m_Series[0]->GetRootFolder(), built.tmp.root());
}

TEST(StudyTreeBuild, StudiesAndSeriesSplitOnEveryKey)
{
    // Each image differs from a in exactly one key.
    Image a, desc, rows, modality;
    desc.studyDescription = "Other";
    rows.rows = 8;
    modality.modality = "MR";
    Built built({a, desc, rows, modality});
    ASSERT_EQ(built.tree.m_Patients.size(), 1u);
    const auto& studies = built.tree.m_Patients[0]->m_Studies;
    // A different description makes a second study even though the study UID is the same.
    ASSERT_EQ(studies.size(), 2u);
    EXPECT_EQ(studies[0]->m_strStudyInstanceUID, studies[1]->m_strStudyInstanceUID);
    EXPECT_EQ(studies[1]->m_strStudyDescription, QStringLiteral("Other"));
    // Rows and modality each split off a series that shares a's series UID.
    ASSERT_EQ(studies[0]->m_Series.size(), 3u);
    EXPECT_EQ(studies[0]->m_Series[0]->m_strSeriesInstanceUID,
              studies[0]->m_Series[1]->m_strSeriesInstanceUID);
    EXPECT_EQ(studies[0]->m_Series[1]->m_nRows, 8);
    EXPECT_EQ(studies[0]->m_Series[2]->m_strModality, QStringLiteral("MR"));
    // Bits allocated and high bit come from the pixel elements ImageBytes always writes (16 and
    // 11).
    EXPECT_EQ(studies[0]->m_Series[0]->m_nBitsAllocated, 16);
    EXPECT_EQ(studies[0]->m_Series[0]->m_nHighBit, 11);
    EXPECT_EQ(studies[0]->m_strStudyDate, QStringLiteral("20240101"));
}

TEST(StudyTreeBuild, SeriesNumberOrder)
{
    std::vector<Image> images(4);
    // The null entry leaves the series number out. The expected order is the missing number first,
    // then 1, 2, 10, so "10" is compared as a number, not as text.
    const char* numbers[] = {"10", "2", "1", nullptr};
    for (int i = 0; i < 4; ++i) {
        images[size_t(i)].seriesNumber = numbers[i];
        images[size_t(i)].seriesUid = "1.2.3.4." + std::to_string(i);
    }
    Built built(images);
    const auto& series = built.tree.m_Patients[0]->m_Studies[0]->m_Series;
    ASSERT_EQ(series.size(), 4u);
    EXPECT_EQ(series[0]->m_strSeriesNumber, QString());
    EXPECT_EQ(series[1]->m_strSeriesNumber, QStringLiteral("1"));
    EXPECT_EQ(series[2]->m_strSeriesNumber, QStringLiteral("2"));
    EXPECT_EQ(series[3]->m_strSeriesNumber, QStringLiteral("10"));
    EXPECT_EQ(series[3]->GetPatientName(), QStringLiteral("Doe^J"));
    EXPECT_EQ(series[3]->GetStudyDescription(), QStringLiteral("Jaw"));
}

TEST(StudyTreeBuild, InstanceNumberOrderIsUnsigned)
{
    std::vector<Image> images(5);
    // Expected order: IM4 (missing, read as 0), IM3, IM5, IM1, then IM2, whose -1 reads as
    // 0xFFFFFFFF and sorts last.
    const char* numbers[] = {"3", "-1", "1", nullptr, "2"};
    for (int i = 0; i < 5; ++i)
        images[size_t(i)].instanceNumber = numbers[i];
    Built built(images);
    const CDicomDirSeries& series = *built.tree.m_Patients[0]->m_Studies[0]->m_Series[0];
    EXPECT_EQ(ImageNames(series), (std::vector<QString>{"IM4", "IM3", "IM5", "IM1", "IM2"}));
    EXPECT_EQ(series.m_Images[4]->m_nInstanceNumber, 0xFFFFFFFFu);
    EXPECT_EQ(series.m_Images[0]->m_nInstanceNumber, 0u);
    // Index 5 is past the five images and gives an empty name.
    EXPECT_EQ(series.GetImageFileName(5), QString());
    // Only the series' first image (in filing order) keeps its image type.
    EXPECT_EQ(series.m_Images[3]->m_strImageType, QStringLiteral("ORIGINAL\\PRIMARY"));
    // Index 0 is now IM4; the type was kept on IM1, filed first but now at index 3.
    EXPECT_EQ(series.GetImageType(0), QString());
}

TEST(StudyTreeBuild, DicomdirWaveformAndBrokenFilesAreNotFiled)
{
    kt::TempFolder tmp;
    tmp.write("IM1", ImageBytes(Image()));
    DicomBytes dir = kt::Part10("1.2.840.10008.1.2.1");
    kt::AddSixElements(dir);
    // A file with a directory record sequence (0004,1220) is a DICOMDIR and must not be filed as
    // an image.
    dir.sequence(0x0004, 0x1220).item().element(0x0004, 0x1430, "CS", "PATIENT ").itemEnd().sequenceEnd();
    tmp.write("DIR1", dir.bytes());
    DicomBytes wave = kt::Part10("1.2.840.10008.1.2.1");
    kt::AddSixElements(wave);
    // A waveform sequence (5400,0100) and no pixel data: not filed.
    wave.sequence(0x5400, 0x0100).item().elementU16(0x003A, 0x0005, "US", {1}).itemEnd().sequenceEnd();
    tmp.write("WAVE1", wave.bytes());
    std::vector<uint8_t> cut = ImageBytes(Image());
    // Cut at 200 bytes, so the data set cannot be read and the file is skipped.
    cut.resize(200);
    tmp.write("CUT1", cut);
    CDicomDir tree;
    tree.BuildFromFolder(tmp.root(), false, QString(), false);
    ASSERT_EQ(tree.m_Patients.size(), 1u);
    EXPECT_EQ(ImageNames(*tree.m_Patients[0]->m_Studies[0]->m_Series[0]), (std::vector<QString>{"IM1"}));
}

TEST(StudyTreeBuild, AbsoluteNamesWithAnEmptyRoot)
{
    kt::TempFolder tmp;
    // Absolute names with an empty root are kept absolute; the missing file is skipped without
    // ending the build.
    const QString a = tmp.write("a/IM1", ImageBytes(Image()));
    const QString b = tmp.write("b/IM2", ImageBytes(Image()));
    CFileNames names;
    names.AddUnique(a);
    names.AddUnique(b);
    names.AddUnique(tmp.path("missing"));
    CDicomDir tree;
    tree.AddFiles(names, QString());
    ASSERT_EQ(tree.m_Patients.size(), 1u);
    const CDicomDirSeries& series = *tree.m_Patients[0]->m_Studies[0]->m_Series[0];
    EXPECT_EQ(ImageNames(series), (std::vector<QString>{a, b}));
    EXPECT_GT(series.m_nMemoryNeed, 0u);
    // Two images with equal estimates give a need of twice one estimate.
    EXPECT_EQ(series.m_nMemoryNeed, uint64_t(series.m_Images[0]->m_nMemoryEstimate * 2));
}

TEST(StudyTreeBuild, NamesThatLeaveTheRootAreSkipped)
{
    kt::TempFolder tmp;
    const QString outside = tmp.write("outside/IM1", ImageBytes(Image()));
    tmp.write("root/IM2", ImageBytes(Image()));
    CFileNames names;
    // Both names for the outside file are skipped; only IM2 resolves inside the root.
    names.AddUnique(QStringLiteral("../outside/IM1"));
    names.AddUnique(outside);
    names.AddUnique(QStringLiteral("IM2"));
    CDicomDir tree;
    tree.m_strRootFolder = tmp.path("root/");
    tree.AddFiles(names, QString());
    ASSERT_EQ(tree.m_Patients.size(), 1u);
    EXPECT_EQ(ImageNames(*tree.m_Patients[0]->m_Studies[0]->m_Series[0]), (std::vector<QString>{"IM2"}));
}

TEST(StudyTreeBuild, OneLevelUp)
{
    kt::TempFolder tmp;
    tmp.write("scan/IM1", ImageBytes(Image()));
    tmp.write("scan/sub/IM2", ImageBytes(Image()));
    CDicomDir tree;
    // Built from "scan", the root becomes its parent, and names gain "scan/", subfolder included.
    tree.BuildFromFolder(tmp.path("scan"), true, QString(), true);
    EXPECT_EQ(tree.GetRootFolder(), tmp.root());
    ASSERT_EQ(tree.m_Patients.size(), 1u);
    EXPECT_EQ(ImageNames(*tree.m_Patients[0]->m_Studies[0]->m_Series[0]),
              (std::vector<QString>{"scan/IM1", "scan/sub/IM2"}));

    // An empty folder leaves the tree without patients; the earlier ones are removed.
    tree.BuildFromFolder(QString(), true, QString(), true);
    EXPECT_TRUE(tree.m_Patients.empty());
}

TEST(StudyTreeBuild, SeriesTemplateSplitsOnTheNamedElements)
{
    kt::TempFolder tmpl;
    // The template holds only slice thickness; its own value plays no part, only which element it
    // names.
    DicomBytes t(false, true);
    t.element(0x0018, 0x0050, "DS", "9 ");
    const QString templatePath = tmpl.write("template", t.bytes());
    Image a, b, c;
    b.sliceThickness = "1.0";
    // Only b has a different slice thickness, so IM1 and IM3 share the first series and IM2 gets
    // its own.
    Built built({a, b, c}, templatePath);
    const auto& series = built.tree.m_Patients[0]->m_Studies[0]->m_Series;
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(ImageNames(*series[0]), (std::vector<QString>{"IM1", "IM3"}));
    ASSERT_EQ(series[0]->m_TemplateTags.size(), 1u);
    // The series keeps its own value for the named element, not the template's "9 ".
    EXPECT_EQ(kt::ValueString(series[0]->m_TemplateTags[0].get()), "0.5 ");

    Built without({a, b, c});
    EXPECT_EQ(without.tree.m_Patients[0]->m_Studies[0]->m_Series.size(), 1u);
    // A template path that does not exist splits nothing, the same as no template.
    Built missingTemplate({a, b, c}, tmpl.path("absent"));
    EXPECT_EQ(missingTemplate.tree.m_Patients[0]->m_Studies[0]->m_Series.size(), 1u);
}

TEST(StudyTreeBuild, SelectionAndCopies)
{
    Image a, b;
    b.patientId = "P2";
    Built built({a, b});
    CDicomDir& tree = built.tree;
    // Changed on the second patient's series so the copy can show what carries over.
    tree.m_Patients[1]->m_Studies[0]->m_Series[0]->SetImageType(0, QStringLiteral("X"));
    tree.m_Patients[1]->m_Studies[0]->m_Series[0]->SetFrameOfReferenceUID(QStringLiteral("1.9"));
    EXPECT_TRUE(tree.SelectSeries(1, 0, 0));
    EXPECT_EQ(tree.GetSelectedSeries(), tree.m_Patients[1]->m_Studies[0]->m_Series[0].get());
    // A series without images cannot be selected; the selection stays.
    tree.m_Patients[0]->m_Studies[0]->m_Series.push_back(
        std::make_unique<CDicomDirSeries>(tree.m_Patients[0]->m_Studies[0].get(), nullptr));
    // Selections that fail: the empty series, patient 2, which does not exist, and study 1, which
    // does not exist.
    EXPECT_FALSE(tree.SelectSeries(0, 0, 1));
    EXPECT_FALSE(tree.SelectSeries(2, 0, 0));
    EXPECT_FALSE(tree.SelectSeries(0, 1, 0));
    EXPECT_EQ(tree.m_nSelectedPatient, 1u);

    auto record = std::make_unique<CDicomHeader>();
    record->SetPathNames(QStringLiteral("/r/rec"));
    tree.m_RecordHeaders.push_back(std::move(record));

    CDicomDir copy;
    // CopyFrom resets the selection to 0, points parents at the copy's own objects and clears
    // record header pointers. The frame of reference UID carries over; the image type set above
    // does not.
    copy.CopyFrom(tree);
    EXPECT_EQ(copy.GetRootFolder(), tree.GetRootFolder());
    EXPECT_EQ(copy.m_nSelectedPatient, 0u);
    ASSERT_EQ(copy.m_Patients.size(), 2u);
    ASSERT_EQ(copy.m_RecordHeaders.size(), 1u);
    EXPECT_EQ(copy.m_RecordHeaders[0]->GetPathName(), QStringLiteral("/r/rec"));
    const CDicomDirSeries& s = *copy.m_Patients[1]->m_Studies[0]->m_Series[0];
    EXPECT_EQ(s.m_pParent, copy.m_Patients[1]->m_Studies[0].get());
    EXPECT_EQ(s.m_pRecordHeader, nullptr);
    EXPECT_EQ(s.GetImageType(0), QString());
    EXPECT_EQ(s.GetFrameOfReferenceUID(), QStringLiteral("1.9"));
    EXPECT_EQ(ImageNames(s), ImageNames(*tree.m_Patients[1]->m_Studies[0]->m_Series[0]));
    EXPECT_EQ(s.m_nMemoryNeed, tree.m_Patients[1]->m_Studies[0]->m_Series[0]->m_nMemoryNeed);
    EXPECT_EQ(s.GetRootFolder(), tree.GetRootFolder());

    // RemoveAll clears the selection but keeps the root folder; the copy keeps its own images.
    tree.RemoveAll();
    EXPECT_EQ(tree.GetSelectedSeries(), nullptr);
    EXPECT_EQ(tree.GetRootFolder(), copy.GetRootFolder());  // kept by RemoveAll
    EXPECT_EQ(copy.m_Patients[1]->m_Studies[0]->m_Series[0]->m_Images.size(), 1u);
}

TEST(StudyTreeBuild, MemoryNeedReadsOneHeaderForImagesWithoutEstimate)
{
    kt::TempFolder tmp;
    tmp.write("IM2", ImageBytes(Image()));
    tmp.write("IM3", ImageBytes(Image()));
    CDicomHeader probe;
    ASSERT_TRUE(probe.LoadHeader(tmp.path("IM2")));
    const int64_t e = probe.m_nMemoryEstimate;
    ASSERT_GT(e, 0);

    CDicomDir tree;
    tree.m_strRootFolder = tmp.root();
    // A tree built by hand without estimates; IM1 is never written to disk.
    auto patient = std::make_unique<CDicomDirPatient>(&tree, nullptr);
    auto study = std::make_unique<CDicomDirStudy>(patient.get(), nullptr);
    auto series = std::make_unique<CDicomDirSeries>(study.get(), nullptr);
    for (const char* name : {"IM1", "IM2", "IM3"}) {
        auto image = std::make_unique<CDicomDirImage>(series.get(), nullptr);
        image->m_strFileName = QString::fromLatin1(name);
        series->m_Images.push_back(std::move(image));
    }
    CDicomDirSeries* s = series.get();
    study->m_Series.push_back(std::move(series));
    patient->m_Studies.push_back(std::move(study));
    tree.m_Patients.push_back(std::move(patient));

    // Per the test's name, one header read supplies the estimate: IM1, absent, stays 0, IM2 and
    // IM3 both get e, and the need is 2e.
    s->ComputeMemoryNeed();
    EXPECT_EQ(s->m_Images[0]->m_nMemoryEstimate, 0);
    EXPECT_EQ(s->m_Images[1]->m_nMemoryEstimate, e);
    EXPECT_EQ(s->m_Images[2]->m_nMemoryEstimate, e);
    EXPECT_EQ(s->m_nMemoryNeed, uint64_t(2 * e));
    // Once the need is known, a second call changes nothing.
    s->ComputeMemoryNeed();  // already known: nothing changes
    EXPECT_EQ(s->m_nMemoryNeed, uint64_t(2 * e));
}

// The instance-number pass after each image, as the full exchange pass orders it, equal numbers
// included (their order is not the filing order).
TEST(StudyTreeBuild, InstanceOrderMatchesTheFullExchangePass)
{
    kt::TempFolder tmp;
    CDicomHeader header;
    ASSERT_TRUE(header.LoadHeader(tmp.write("IM1", ImageBytes(Image()))));
    // A series with no parent or record header; AddImage alone orders the images.
    CDicomDirSeries series(nullptr, nullptr);
    std::vector<std::pair<uint64_t, QString>> expected;
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // A fixed-seed linear congruential step gives the same sequence on every run; taking the
        // result modulo 7 yields many equal instance numbers.
        seed = seed * 1103515245u + 12345u;
        const uint64_t n = (seed >> 16) % 7;
        header.m_strFileName = QStringLiteral("F%1").arg(i);
        // The same loaded header is reused, with only the file name changed for each image.
        ASSERT_TRUE(series.AddImage(header, n, nullptr));
        expected.emplace_back(n, header.m_strFileName);
        if (expected.size() > 1) {
            // After each add, the expected list is re-sorted by the same exchange pass: each
            // position is swapped with any later, smaller number. The pass is not stable, so equal
            // numbers can leave filing order, and the series must match it exactly.
            for (size_t a = 0; a + 1 < expected.size(); ++a)
                for (size_t b = a + 1; b < expected.size(); ++b)
                    if (expected[b].first < expected[a].first)
                        std::swap(expected[a], expected[b]);
        }
    }
    ASSERT_EQ(series.m_Images.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(series.m_Images[i]->m_nInstanceNumber, expected[i].first) << i;
        EXPECT_EQ(series.m_Images[i]->GetFileName(), expected[i].second) << i;
    }
}
