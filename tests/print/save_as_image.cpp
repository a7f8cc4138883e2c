// Save As Image from a source file: where the dialog opens, what it proposes, and what is written
// for the answer the user gives.

#include "print/save_as_image.h"

#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "print/image_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage Picture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) & 0xFF));
    return image;
}

struct HookReset {
    ~HookReset() { fw::resetHooks(); }
};

}  // namespace

TEST(SaveAsImage, DialogStartsInTheSourceFolderWithItsName)
{
    const struct {
        const char* source;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/Study/IM0001.dcm", "/Study/", "IM0001"},
        {"/Study/ABC", "/Study/", "ABC"},
        {"", "", "Untitled"},
        {"IM0001.dcm", "", "IM0001"},
        {"/j.doe/1.2.840.10008", "/j.doe/", "1.2.840.10008"},
        {"/d/.dcm", "/d/", "Untitled"},
    };
    for (const auto& c : cases) {
        const SaveAsImageStart start = GetSaveAsImageStart(c.source);
        EXPECT_EQ(start.folder, c.folder) << c.source;
        EXPECT_EQ(start.name, c.name) << c.source;
    }
}

TEST(SaveAsImage, WritesTheRenderedFrameInTheChosenFormat)
{
    fwtest::app();
    HookReset reset;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fw::FileChoice seen;
    QStringList answer;
    int answerIndex = 1;
    int answerQuality = 95;
    fw::hooks().file = [&](fw::FileChoice& choice) {
        seen = choice;
        choice.filterIndex = answerIndex;
        choice.quality = answerQuality;
        return answer;
    };
    std::vector<QString> messages;
    fw::hooks().messageBox = [&](const QString& text, fw::Icon icon, int) {
        EXPECT_EQ(icon, fw::Icon::Error);
        messages.push_back(text);
        return int(fw::IdOk);
    };
    int renders = 0;
    auto render = [&] {
        ++renders;
        return Picture();
    };

    // Cancelled: nothing rendered, nothing written.
    EXPECT_FALSE(RunSaveAsImage(nullptr, "/Study/IM0001.dcm", render));
    EXPECT_EQ(seen.folder, "/Study/");
    EXPECT_EQ(seen.fileName, "IM0001");
    EXPECT_EQ(seen.filter, kSaveAsImageFilter);
    EXPECT_EQ(seen.quality, 95);
    EXPECT_EQ(renders, 0);

    // A name without extension under the JPEG type, at the quality chosen in the dialog.
    answer = {dir.path() + "/scan"};
    answerIndex = 2;
    answerQuality = 50;
    EXPECT_TRUE(RunSaveAsImage(nullptr, "/Study/IM0001.dcm", render));
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(ReadAll(dir.path() + "/scan.jpg").startsWith("\xFF\xD8\xFF"));

    answer = {dir.path() + "/x.j2k"};
    answerIndex = 1;
    EXPECT_TRUE(RunSaveAsImage(nullptr, "", render));
    EXPECT_EQ(seen.folder, "");
    EXPECT_EQ(seen.fileName, "Untitled");
    EXPECT_TRUE(ReadAll(dir.path() + "/x.j2k").startsWith("\xFF\x4F\xFF\x51"));

    // A name whose own extension is none of the types gets the chosen type's: the dotted names of
    // CBCT exports and patient names with initials save too.
    answer = {dir.path() + "/CT.0001"};
    answerIndex = 4;
    EXPECT_TRUE(RunSaveAsImage(nullptr, "/Study/CT.0001", render));
    EXPECT_EQ(seen.fileName, "CT.0001");
    EXPECT_TRUE(ReadAll(dir.path() + "/CT.0001.png").startsWith("\x89PNG"));
    answer = {dir.path() + "/DOE^J.R."};
    answerIndex = 1;
    EXPECT_TRUE(RunSaveAsImage(nullptr, "/Study/IM0001.dcm", render));
    EXPECT_TRUE(ReadAll(dir.path() + "/DOE^J.R..bmp").startsWith("BM"));
    EXPECT_TRUE(messages.empty());

    // A save that fails says so, naming the file and the reason, and leaves no file.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    const QString missing = dir.path() + "/missing/scan.png";
    answer = {missing};
    EXPECT_FALSE(RunSaveAsImage(nullptr, "/Study/IM0001.dcm", render));
    const QString none = dir.path() + "/none.png";
    answer = {none};
    EXPECT_FALSE(RunSaveAsImage(nullptr, "/Study/IM0001.dcm", [] { return QImage(); }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    EXPECT_EQ(messages, (std::vector<QString>{
                            "I cannot save the file \"" + missing + "\".\nThe folder does not exist.",
                            "I cannot save the file \"" + none + "\".\nThe picture could not be made."}));
}
