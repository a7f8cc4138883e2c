// Writing pictures by extension: the extension table, default names, the image writers with the
// JPEG quality, JPEG 2000 checked against OpenJPEG's own tools, and files that are never left
// half-written.

#include "print/image_export.h"

#include "framework/support/qt_app.h"
#include "imaging/bitmap.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A picture with smooth parts and noise, so that lossy coding shows and lossless coding is tested.
QImage TestPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every call with the same size, so a decoded file can
    // be compared with the picture the test made.
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Noise runs from 0 to 63, and the & 0xFF wraps any sum past 255: at x = 60 of a
            // 61-wide picture, red is 60 * 255 / 61 = 250, and noise 63 makes 313, stored as 57.
            const int noise = int(rng() % 64);
            image.setPixel(x, y,
                           qRgb((x * 255 / width + noise) & 0xFF, (y * 255 / height) & 0xFF,
                                ((x ^ y) * 3 + noise) & 0xFF));
        }
    }
    return image;
}

// An unreadable or missing file gives an empty array, so later startsWith or equality checks fail
// instead of the test stopping here.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT that fails here returns only from this helper; the calling test goes on and fails
    // at its later checks.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList FilesIn(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover dot-file counts when two listings
    // are compared; folders are never listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The first entry of the luminance quantisation table (table 0) of a JPEG file; -1 when none.
int FirstLuminanceQuantizer(const QByteArray& jpeg)
{
    const auto* p = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    // Starts after the two-byte start-of-image marker. Each segment is FF, a marker byte and a
    // big-endian length that counts its own two bytes but not the marker, so the next segment
    // begins at i + 2 + length.
    qsizetype i = 2;
    while (i + 4 <= n && p[i] == 0xFF) {
        const int marker = p[i + 1];
        const int length = (p[i + 2] << 8) | p[i + 3];
        // Start of scan ends the header segments; what follows is coded data, not more markers to
        // walk.
        if (marker == 0xDA)
            break;
        if (marker == 0xDB) {
            // One quantisation segment can hold several tables, each a byte with the precision in
            // the high nibble and the id in the low nibble, followed by 64 entries.
            for (qsizetype t = i + 4; t < i + 2 + length && t < n;) {
                const int precision = p[t] >> 4;
                const int id = p[t] & 15;
                if (id == 0 && t + 1 < n)
                    return precision ? (p[t + 1] << 8) | p[t + 2] : p[t + 1];
                // Skips a whole table: 65 bytes for 8-bit entries, 129 for 16-bit ones. For
                // example, two 8-bit tables in one segment give length 2 + 130 = 132, with the
                // second at i + 4 + 65.
                t += 1 + 64 * (precision ? 2 : 1);
            }
        }
        i += 2 + length;
    }
    return -1;
}

// Empty when no program of that name is found on the search path.
QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Runs a tool and gives its standard output and error; fails the test when it cannot run.
QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Waits up to 60 s. EXPECT rather than ASSERT lets the caller still search whatever output
    // there is.
    const bool finished = p.waitForFinished(60000);
    EXPECT_TRUE(finished) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    // Callers search this text, so a value is found whichever stream the tool printed it on.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Pixels of a binary PPM written by opj_decompress, as an RGB32 picture.
QImage ReadPpm(const QString& path)
{
    // The format is named, so the extension does not matter. A failed read gives the null image,
    // which compares unequal with any real picture.
    QImage image(path, "PPM");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// File-size limit for the scope: writes past it fail, for root as well.
class SmallFileLimit {
public:
    explicit SmallFileLimit(rlim_t bytes)
    {
        // The current limits are saved first so the destructor can put them back exactly.
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process. The handler is changed before the limit is lowered, so no write meets the
        // lowered limit while the default action still applies.
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes; the hard limit is kept, which lets the destructor raise the
        // soft one again.
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFileLimit()
    {
        // The limit is restored before the handler, the reverse of the constructor's order.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit saved_{};
    // The SIGXFSZ handler that was in force before the constructor ran.
    void (*handler_)(int) = nullptr;
};

}  // namespace

TEST(ImageExport, RemoveFileExtensionTable)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"IM0001.dcm", "IM0001"},
        {"a.b.c", "a.b"},
        {"1.2.840.10008", "1.2.840.10008"},
        {"CT.0001", "CT.0001"},
        {"ABC", "ABC"},
        {"000.dcm", "000"},
        {"x.12ab", "x.12ab"},
        {"x.x12", "x"},
        {"x.000", "x"},
        {"/d/a\\b.dcm", "a\\b"},
        {"/Study/IM0001.dcm", "IM0001"},
        {"/j.doe/scan", "scan"},
        {"x.", "x."},
        {"x.ab", "x.ab"},
        {"x.abcde", "x.abcde"},
        {"x.-12", "x.-12"},
        {"x.+0a", "x"},
        {"", ""},
    };
    // Paths split at '/' only: a backslash stays in the name, and dots in folder names such as
    // "/j.doe" never count as an extension. Each failing case prints its input.
    for (const auto& c : cases)
        EXPECT_EQ(RemoveFileExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(ImageExport, ExtensionTable)
{
    const struct {
        const char* path;
        ImageFileType type;
    } cases[] = {
        {"/o/x.jp2", ImageFileType::Jp2},
        {"/o/x.J2K", ImageFileType::J2k},
        {"/o/scan.Tiff", ImageFileType::Tiff},
        {"/o/x.tif", ImageFileType::Tiff},
        {"/o/scan.JPG", ImageFileType::Jpeg},
        {"/o/x.jpeg", ImageFileType::Jpeg},
        {"/o/x.JPE", ImageFileType::Jpeg},
        {"/o/x.bmp", ImageFileType::Bmp},
        {"/j.doe/scan.png", ImageFileType::Png},
        {"/o/scan.png.bak", ImageFileType::None},
        {"/j.doe/scan", ImageFileType::None},
        {"/o/x.jp", ImageFileType::None},
        {"/o/png", ImageFileType::None},
        {"/o/x.gif", ImageFileType::None},
        // Only A to Z fold: the Kelvin sign is not a K.
        {"/o/x.j2\u212A", ImageFileType::None},
    };
    // Only the last extension counts, so "scan.png.bak" gives None. Case folds only for A to Z.
    for (const auto& c : cases)
        EXPECT_EQ(GetImageFileType(QString::fromUtf8(c.path)), c.type) << c.path;
    // Gives the last extension with its dot, or an empty string when there is none; the dot in the
    // folder "/a.b" is ignored.
    EXPECT_EQ(GetImageExtension("/a.b/scan.png.bak"), ".bak");
    EXPECT_EQ(GetImageExtension("/a.b/scan"), "");
}

TEST(ImageExport, EncoderLookUpIsExact)
{
    fwtest::app();
    for (const char* mime : {"image/bmp", "image/jpeg", "image/tiff", "image/png"}) {
        QByteArray format;
        EXPECT_GE(GetEncoderClsid(mime, &format), 0) << mime;
        EXPECT_FALSE(format.isEmpty()) << mime;
    }
    QByteArray untouched("kept");
    // Lookup is exact and case-sensitive: a wrong case, a prefix and JPEG 2000 each give -1.
    EXPECT_EQ(GetEncoderClsid("IMAGE/PNG", &untouched), -1);
    EXPECT_EQ(GetEncoderClsid("image/pn", &untouched), -1);
    EXPECT_EQ(GetEncoderClsid("image/jp2", &untouched), -1);
    // Every miss leaves the output argument as it was.
    EXPECT_EQ(untouched, "kept");
}

TEST(ImageExport, DispatchByExtension)
{
    fwtest::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = TestPicture(61, 43);

    // JPEG with the dialog's quality: libjpeg scales the first luminance entry (16) by it.
    for (const auto& [quality, entry] : {std::pair{95, 2}, std::pair{50, 16}, std::pair{100, 1}}) {
        // The uppercase ".JPG" also checks that case is ignored. Worked through libjpeg's scaling:
        // quality 50 keeps the factor at 100%, so the entry stays 16; quality 95 gives 200 - 190 =
        // 10%, and (16 * 10 + 50) / 100 = 2; quality 100 gives 0%, which is raised to the minimum
        // of 1.
        const QString path = dir.path() + QString("/scan%1.JPG").arg(quality);
        ASSERT_TRUE(SaveImageFile(path, picture, quality));
        const QByteArray bytes = ReadAll(path);
        // The file's start is checked before parsing, so FirstLuminanceQuantizer walks real JPEG
        // markers.
        ASSERT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
        EXPECT_EQ(FirstLuminanceQuantizer(bytes), entry) << quality;
    }

    ASSERT_TRUE(SaveImageFile(dir.path() + "/scan.Tiff", picture, 95));
    const QByteArray tiff = ReadAll(dir.path() + "/scan.Tiff");
    // Either TIFF byte order is accepted.
    EXPECT_TRUE(tiff.startsWith(QByteArray("II*\0", 4)) || tiff.startsWith(QByteArray("MM\0*", 4)));

    ASSERT_TRUE(QDir(dir.path()).mkdir("j.doe"));
    ASSERT_TRUE(SaveImageFile(dir.path() + "/j.doe/scan.png", picture, 95));
    EXPECT_TRUE(ReadAll(dir.path() + "/j.doe/scan.png").startsWith("\x89PNG\r\n\x1A\n"));

    ASSERT_TRUE(SaveImageFile(dir.path() + "/scan.bmp", picture, 95));
    EXPECT_TRUE(ReadAll(dir.path() + "/scan.bmp").startsWith("BM"));

    // The lossless formats give back the picture exactly.
    for (const char* name : {"/scan.bmp", "/j.doe/scan.png", "/scan.Tiff"}) {
        QImageReader reader(dir.path() + name);
        // The format is taken from the bytes, so the ".Tiff" spelling does not affect reading and
        // only the pixels are compared.
        reader.setDecideFormatFromContent(true);
        const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(back, picture) << name;
    }

    // Not in the table: nothing written, nothing shown.
    const QStringList before = FilesIn(dir.path());
    // The listing taken just above is compared at the end to show that none of these refused saves
    // created a file.
    EXPECT_FALSE(SaveImageFile(dir.path() + "/scan.png.bak", picture, 95));
    EXPECT_FALSE(SaveImageFile(dir.path() + "/scan", picture, 95));
    // The exports' writer leaves JPEG 2000 out.
    EXPECT_FALSE(SaveWithImageEncoder(dir.path() + "/scan.jp2", picture, 95));
    // Both JPEG 2000 extensions are refused by this writer, although SaveImageFile accepts them.
    EXPECT_FALSE(SaveWithImageEncoder(dir.path() + "/scan.j2k", picture, 95));
    // A null picture is refused before any file is made.
    EXPECT_FALSE(SaveImageFile(dir.path() + "/empty.png", QImage(), 95));
    EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST(ImageExport, Jpeg2000CheckedByOpenJpegTools)
{
    fwtest::app();
    const QString dump = Tool("opj_dump");
    const QString decompress = Tool("opj_decompress");
    // A missing tool fails the test instead of skipping it.
    ASSERT_FALSE(dump.isEmpty()) << "opj_dump (libopenjp2-tools) is needed";
    ASSERT_FALSE(decompress.isEmpty()) << "opj_decompress (libopenjp2-tools) is needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = TestPicture(96, 72);

    const QString j2k = dir.path() + "/x.j2k";
    const QString jp2 = dir.path() + "/x.jp2";
    ASSERT_TRUE(SaveJpeg2000(j2k, picture, 100));
    ASSERT_TRUE(SaveJpeg2000(jp2, picture, 100));
    // The two signatures differ: ".j2k" gets a bare code stream and ".jp2" the boxed JP2 file, so
    // the extension chooses the container.
    EXPECT_TRUE(ReadAll(j2k).startsWith("\xFF\x4F\xFF\x51"));
    EXPECT_TRUE(ReadAll(jp2).startsWith(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)));

    for (const QString& file : {j2k, jp2}) {
        const QString info = RunTool(dump, {"-i", file});
        // opj_dump must report three unsigned 8-bit components, one quality layer, the colour
        // transform on, six resolutions, 64 x 64 code blocks and the reversible 5/3 wavelet
        // (qmfbid=1).
        for (const char* want : {"numcomps=3", "prec=8", "sgnd=0", "numlayers=1", "mct=1", "numresolutions=6",
                                 "cblkw=2^6", "cblkh=2^6", "qmfbid=1"})
            EXPECT_TRUE(info.contains(want)) << want << " in " << file.toStdString();
        EXPECT_TRUE(info.contains("prg=0")) << "LRCP";
        EXPECT_TRUE(info.contains("tw=1, th=1")) << "one tile";

        // Quality 100 is lossless.
        const QString out = file + ".ppm";
        RunTool(decompress, {"-i", file, "-o", out});
        // Exact equality between the decoded PPM and the source shows that quality 100 loses
        // nothing.
        EXPECT_EQ(ReadPpm(out), picture) << file.toStdString();
    }

    // The bitmap form takes 24- and 32-bit pictures as they are.
    for (const bool force32 : {false, true}) {
        // Both passes wrap the same picture; the second first converts the bitmap to 32 bits, and
        // both must decode to identical pixels.
        MCBitmap bitmap(&picture);
        if (force32) {
            ASSERT_GT(bitmap.ConvertTo32(), 0u);
        }
        const QString path = dir.path() + (force32 ? "/b32.j2k" : "/b24.j2k");
        ASSERT_TRUE(SaveJpeg2000(path, &bitmap, 100));
        RunTool(decompress, {"-i", path, "-o", path + ".ppm"});
        EXPECT_EQ(ReadPpm(path + ".ppm"), picture) << force32;
    }

    // Quality 1 limits the code stream to 1/9.8 of the samples' bytes.
    const QString small = dir.path() + "/q1.j2k";
    ASSERT_TRUE(SaveJpeg2000(small, picture, 1));
    // 96 x 72 x 3 = 20736 bytes of samples: 20736 / 9.8 ≈ 2116, plus 400 bytes allowed for
    // headers. The lossless file must exceed 20736 / 4 = 5184 bytes.
    const double samples = 96.0 * 72.0 * 3.0;
    EXPECT_LT(ReadAll(small).size(), samples / 9.8 + 400);
    EXPECT_GT(ReadAll(j2k).size(), samples / 4);
}

TEST(ImageExport, Jpeg2000RefusesWhatItCannotWrite)
{
    fwtest::app();
    QTemporaryDir dir;
    const QImage picture = TestPicture(40, 40);
    // Refused inputs: a non-JPEG 2000 extension, no extension, a null picture, a null bitmap, a
    // bitmap without pixels and an 8-bit bitmap.
    MCBitmap empty(static_cast<unsigned char*>(nullptr));
    MCBitmap gray(MCBitmap::CreateDib8(40, 40));
    EXPECT_FALSE(SaveJpeg2000(dir.path() + "/x.png", picture, 95));
    EXPECT_FALSE(SaveJpeg2000(dir.path() + "/x", picture, 95));
    EXPECT_FALSE(SaveJpeg2000(dir.path() + "/x.j2k", QImage(), 95));
    EXPECT_FALSE(SaveJpeg2000(dir.path() + "/x.j2k", static_cast<const MCBitmap*>(nullptr), 95));
    EXPECT_FALSE(SaveJpeg2000(dir.path() + "/x.j2k", &empty, 95));
    EXPECT_FALSE(SaveJpeg2000(dir.path() + "/x.j2k", &gray, 95));
    // Six resolution levels need 32 pixels each way: a smaller picture is not encoded.
    EXPECT_FALSE(SaveJpeg2000(dir.path() + "/x.j2k", TestPicture(31, 40), 100));
    EXPECT_TRUE(SaveJpeg2000(dir.path() + "/y.j2k", TestPicture(32, 32), 100));
    // After removing the one accepted file, the folder is empty, so none of the refused calls made
    // a file.
    ASSERT_TRUE(QFile::remove(dir.path() + "/y.j2k"));
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST(ImageExport, FailedWriteLeavesNoFileAndTheOldOneIntact)
{
    fwtest::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = TestPicture(128, 96);

    // A folder that is a file: nothing can be made in it.
    WriteAll(dir.path() + "/plain", "x");
    // Both the JPEG 2000 path and the other writers are tried, along with a folder that does not
    // exist.
    EXPECT_FALSE(SaveImageFile(dir.path() + "/plain/x.j2k", picture, 100));
    EXPECT_FALSE(SaveImageFile(dir.path() + "/plain/x.png", picture, 100));
    EXPECT_FALSE(SaveImageFile(dir.path() + "/missing/x.jp2", picture, 100));
    // Only the blocking file remains.
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"plain"});

    // A write that cannot complete (even for root) keeps the old file and leaves no other.
    const QString sub = dir.path() + "/full";
    ASSERT_TRUE(QDir().mkpath(sub));
    // Each extension goes through its own writer. The 512-byte limit is below any of these encoded
    // 128 x 96 pictures, yet above the 3-byte "old".
    for (const char* name : {"/old.j2k", "/old.jp2", "/old.png", "/old.bmp", "/old.jpg"}) {
        WriteAll(sub + name, "old");
        {
            // The inner scope ends the limit, and restores the signal, before the old file is read
            // back and the next pass writes.
            SmallFileLimit limit(512);
            EXPECT_FALSE(SaveImageFile(sub + name, picture, 100)) << name;
            EXPECT_FALSE(SaveImageFile(sub + "/new" + name, picture, 100)) << name;
        }
        EXPECT_EQ(ReadAll(sub + name), "old") << name;
    }
    // Five old files and nothing else: neither the overwrites nor the "new" saves left another
    // file.
    EXPECT_EQ(FilesIn(sub).size(), 5);

    // A folder without write permission (a root user writes anyway, so only others check it).
    if (geteuid() != 0) {
        // Root ignores folder permissions, so this block runs only for other users.
        const QString locked = dir.path() + "/locked";
        ASSERT_TRUE(QDir().mkpath(locked));
        WriteAll(locked + "/old.j2k", "old");
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        EXPECT_FALSE(SaveImageFile(locked + "/old.j2k", picture, 100));
        EXPECT_FALSE(SaveImageFile(locked + "/new.j2k", picture, 100));
        // Write permission comes back so the folder can be listed and QTemporaryDir can delete it.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(ReadAll(locked + "/old.j2k"), "old");
        EXPECT_EQ(FilesIn(locked), QStringList{"old.j2k"});
    }
}

// What a failed save tells the user: the reason in a sentence, and the message naming the file.
TEST(ImageExport, FailuresSayWhy)
{
    fwtest::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = TestPicture(64, 48);
    // A folder with an image name must be refused with its own reason.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.png"));
    const struct {
        QString path;
        bool encoderOnly;  // the exports' writer, without JPEG 2000
        const char* why;
    } cases[] = {
        {dir.path() + "/missing/x.png", false, "The folder does not exist."},
        {dir.path() + "/missing/x.j2k", false, "The folder does not exist."},
        {dir.path() + "/taken.png", false, "There is a folder of that name."},
        {dir.path() + "/x.bak", false,
         "\".bak\" is not an image type; choose .bmp, .jpg, .tif, .png, .jp2 or .j2k."},
        {dir.path() + "/x", false, "The name has no extension; choose .bmp, .jpg, .tif, .png, .jp2 or .j2k."},
        {dir.path() + "/x.jp2", true,
         "JPEG 2000 is offered by Save As Image only; choose .bmp, .jpg, .tif or .png here."},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(c.encoderOnly ? SaveWithImageEncoder(c.path, picture, 95, &why)
                                   : SaveImageFile(c.path, picture, 95, &why));
        // The reason must match word for word.
        EXPECT_EQ(why, c.why) << c.path.toStdString();
    }
    // A write that cannot complete gives the system's reason.
    {
        // A 64 x 48 BMP needs at least 64 * 48 * 3 = 9216 bytes of pixels, far past 256.
        SmallFileLimit limit(256);
        QString why;
        EXPECT_FALSE(SaveImageFile(dir.path() + "/big.bmp", picture, 95, &why));
        // Only the prefix is fixed; the rest is the system's text.
        EXPECT_TRUE(why.startsWith("Writing failed: ")) << why.toStdString();
    }
    EXPECT_EQ(SaveFailedMessage("/o/x.png", "The folder does not exist."),
              "I cannot save the file \"/o/x.png\".\nThe folder does not exist.");
    // QDir::Files leaves out the "taken.png" folder, so an empty list means no save made a file.
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST(ImageExport, PatientNamesCleanedForFileNames)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"DOE^JOHN", "DOE^JOHN"},
        {"A/B..", "A_B.."},
        {"a\\b", "a_b"},
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {QString("x") + QChar(0) + "y", "x_y"},
        {"tab\there\nnl\x7F", "tab_here_nl_"},
        {QString::fromUtf8("M\u00FCller\u0085"), QString::fromUtf8("M\u00FCller_")},
        {"", ""},
    };
    // From the cases: '/', '\' and control characters (NUL, tab, newline, DEL, U+0085) become '_'.
    // "." and ".." on their own become "_", while "..." is kept, as are non-ASCII letters.
    for (const auto& c : cases)
        EXPECT_EQ(CleanFileNamePart(c.in), c.out) << c.in.toStdString();
}
