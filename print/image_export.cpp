/*
 * Encodes QImages into image files chosen by their extension and writes each file whole.
 * SaveImageFile sends JPEG 2000 names to the OpenJPEG path, which fills three 8-bit components and
 * encodes into a growable memory stream. Other known types go to SaveWithImageEncoder, which
 * encodes BMP, JPEG, TIFF or PNG through QImageWriter into a byte array. Both paths end in
 * WriteWholeFile, so the file is touched only after encoding has succeeded. The optional why
 * string is overwritten step by step as each check passes, so after a failure it holds the reason
 * set by the last step reached.
 */
#include "print/image_export.h"

#include "imaging/bitmap.h"
#include "imaging/file_name.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <openjpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

namespace {

// Only the 26 ASCII capitals are folded; every other character passes through unchanged.
QChar AsciiLower(QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c; }

constexpr char kNotEncoded[] = "The picture could not be encoded.";
constexpr char kNoPicture[] = "The picture could not be made.";

QString UnknownTypeReason(const QString& path)
{
    const QString ext = GetImageExtension(path);
    // For example, "scan.gif" gives "\".gif\" is not an image type; choose …", while "scan" gives
    // "The name has no extension; …".
    return (ext.isEmpty() ? QStringLiteral("The name has no extension")
                          : QStringLiteral("\"%1\" is not an image type").arg(ext)) +
           QStringLiteral("; choose .bmp, .jpg, .tif, .png, .jp2 or .j2k.");
}

// Case-insensitive for A to Z only: no other letter folds onto an extension of the table.
bool SameExtension(const QString& ext, const char* wanted)
{
    const qsizetype n = qsizetype(std::strlen(wanted));
    // The lengths must match before any character is compared. The table's entries are lower-case,
    // so ".JPG" matches ".jpg".
    if (ext.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (AsciiLower(ext[i]) != QChar(wanted[i]))
            return false;
    }
    return true;
}

// The save file names the file through QFile::encodeName. A path whose text stands for bytes
// that are not UTF-8 (see NativePath) would name another file there, so it is refused.
bool UsablePath(const QString& path)
{
    // An empty path is refused as well.
    return !path.isEmpty() && QFile::encodeName(path) == NativePath(path);
}

void Tell(QString* why, const QString& reason)
{
    // A null why pointer means the caller wants no reason.
    if (why)
        *why = reason;
}

// The bytes replace the file only once all of them are written; otherwise the temporary file
// goes and an old file stays as it was.
bool WriteWholeFile(const QString& path, const char* data, qint64 size, QString* why)
{
    if (!UsablePath(path)) {
        Tell(why, QStringLiteral("The name cannot be used for a file here."));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit.
    QSaveFile file(path);
    // Unbuffered, so that a short write is seen here and not lost in a flush at the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        Tell(why, WhyNotWritable(path, file.errorString()));
        return false;
    }
    qint64 done = 0;
    // Partial writes are resumed from where they stopped. A write of 0 or less abandons the file.
    while (done < size) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0) {
            Tell(why, QStringLiteral("Writing failed: %1.").arg(file.errorString()));
            // cancelWriting makes sure the temporary file is discarded rather than committed.
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        Tell(why, QStringLiteral("Writing failed: %1.").arg(file.errorString()));
        return false;
    }
    return true;
}

const char* MimeTypeOf(ImageFileType type)
{
    switch (type) {
    case ImageFileType::Tiff: return "image/tiff";
    case ImageFileType::Jpeg: return "image/jpeg";
    case ImageFileType::Bmp: return "image/bmp";
    case ImageFileType::Png: return "image/png";
    // JPEG 2000 and unknown types have no MIME type here, so SaveWithImageEncoder refuses them.
    default: return nullptr;
    }
}

// ---- JPEG 2000 ----

// The encoded bytes collect in memory; the file is written only after the encoder succeeded.
struct MemoryStream {
    std::vector<unsigned char> bytes;
    // position is where the next write or skip lands. The bytes beyond end are spare capacity,
    // never output.
    size_t position = 0;
    size_t end = 0;  // the furthest byte written
};

bool Reach(MemoryStream& m, size_t wanted)
{
    if (wanted <= m.bytes.size())
        return true;
    try {
        // Capacity at least doubles, so many small writes cost little: size 100 with 101 wanted
        // grows to 200. resize zero-fills, so skipped regions hold zeros.
        m.bytes.resize(std::max(wanted, m.bytes.size() * 2));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

OPJ_SIZE_T StreamWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto& m = *static_cast<MemoryStream*>(user);
    // The sum is checked for overflow before it is formed. Returning (OPJ_SIZE_T)-1 tells OpenJPEG
    // the write failed.
    if (count > std::numeric_limits<size_t>::max() - m.position || !Reach(m, m.position + count))
        return OPJ_SIZE_T(-1);
    std::memcpy(m.bytes.data() + m.position, buffer, count);
    m.position += count;
    m.end = std::max(m.end, m.position);
    return count;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user)
{
    auto& m = *static_cast<MemoryStream*>(user);
    // The stream never holds more than fits in memory, so these sums cannot overflow.
    constexpr OPJ_OFF_T kLimit = OPJ_OFF_T(1) << 40;
    if (count > kLimit || count < -kLimit)
        return -1;
    const OPJ_OFF_T target = OPJ_OFF_T(m.position) + count;
    // A forward skip may extend the buffer. A target before the start is refused.
    if (target < 0 || !Reach(m, size_t(target)))
        return -1;
    m.position = size_t(target);
    // Skipped bytes count as output, so end moves forward with them.
    m.end = std::max(m.end, m.position);
    return count;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user)
{
    auto& m = *static_cast<MemoryStream*>(user);
    // A seek may only land within the bytes produced so far, from 0 to end.
    if (offset < 0 || std::uint64_t(offset) > m.end)
        return OPJ_FALSE;
    m.position = size_t(offset);
    return OPJ_TRUE;
}

// Installed as the info, warning and error handler, so the library prints nothing.
void Silent(const char*, void*) {}

// Holds what one encode makes, freed on every path.
struct Encoder {
    opj_image_t* image = nullptr;
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    ~Encoder()
    {
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
        if (image)
            opj_image_destroy(image);
    }
};

using FillComponents = std::function<void(OPJ_INT32* red, OPJ_INT32* green, OPJ_INT32* blue)>;

bool EncodeJpeg2000(const QString& path, qint64 width, qint64 height, unsigned char quality,
                    const FillComponents& fill, QString* why)
{
    const ImageFileType type = GetImageFileType(path);
    if (type != ImageFileType::Jp2 && type != ImageFileType::J2k) {
        Tell(why, UnknownTypeReason(path));
        return false;
    }
    // Whatever fails before the file is written is the encoding's failure.
    Tell(why, QString::fromLatin1(kNotEncoded));
    // The pixel count is capped at INT32_MAX / 4 = 536870911. So 30000 × 20000 = 600000000 is
    // refused, while 20000 × 20000 passes.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<OPJ_INT32>::max() ||
        height > std::numeric_limits<OPJ_INT32>::max() ||
        width * height > std::numeric_limits<OPJ_INT32>::max() / 4)
        return false;

    Encoder e;
    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof components);
    // Each component has full resolution (dx = dy = 1) and holds unsigned 8-bit samples.
    for (opj_image_cmptparm_t& c : components) {
        c.dx = 1;
        c.dy = 1;
        c.w = OPJ_UINT32(width);
        c.h = OPJ_UINT32(height);
        c.x0 = 0;
        c.y0 = 0;
        c.prec = 8;
        c.sgnd = 0;
    }
    e.image = opj_image_create(3, components, OPJ_CLRSPC_SRGB);
    if (!e.image)
        return false;
    e.image->x0 = 0;
    e.image->y0 = 0;
    e.image->x1 = OPJ_UINT32(width);
    e.image->y1 = OPJ_UINT32(height);
    // fill receives the three planes of width × height samples each, and writes them row by row
    // from the top.
    fill(e.image->comps[0].data, e.image->comps[1].data, e.image->comps[2].data);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    parameters.cp_fixed_quality = 0;
    // Rate examples: quality 0 gives 9.9, 50 gives 4.9, 95 gives 0.4, and 99 and 100 both give 0.
    parameters.tcp_rates[0] = quality == 100 ? 0.0f : 10.0f - (quality + 1) / 10.0f;
    // tcp_mct = 1 turns on the colour transform across the three components.
    parameters.tcp_mct = 1;

    e.codec = opj_create_compress(type == ImageFileType::J2k ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!e.codec)
        return false;
    opj_set_info_handler(e.codec, Silent, nullptr);
    opj_set_warning_handler(e.codec, Silent, nullptr);
    opj_set_error_handler(e.codec, Silent, nullptr);
    if (!opj_setup_encoder(e.codec, &parameters, e.image))
        return false;

    MemoryStream memory;
    e.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (!e.stream)
        return false;
    opj_stream_set_user_data(e.stream, &memory, nullptr);
    opj_stream_set_write_function(e.stream, StreamWrite);
    opj_stream_set_skip_function(e.stream, StreamSkip);
    opj_stream_set_seek_function(e.stream, StreamSeek);
    if (!opj_start_compress(e.codec, e.image, e.stream) || !opj_encode(e.codec, e.stream) ||
        !opj_end_compress(e.codec, e.stream))
        return false;
    // An empty stream counts as a failure. Only the bytes up to end are written, never the spare
    // capacity.
    return memory.end > 0 &&
           WriteWholeFile(path, reinterpret_cast<const char*>(memory.bytes.data()), qint64(memory.end), why);
}

}  // namespace

QString GetImageExtension(const QString& path)
{
    // Only '/' separates folders. Without one, lastIndexOf gives -1 and the whole path is the
    // name. So "/a.b/c" has no extension, and "x.tar.gz" gives ".gz" including its dot.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

ImageFileType GetImageFileType(const QString& path)
{
    const QString ext = GetImageExtension(path);
    if (SameExtension(ext, ".jp2"))
        return ImageFileType::Jp2;
    if (SameExtension(ext, ".j2k"))
        return ImageFileType::J2k;
    // ".tiff", ".jpeg" and ".jpe" are accepted as aliases.
    if (SameExtension(ext, ".tif") || SameExtension(ext, ".tiff"))
        return ImageFileType::Tiff;
    if (SameExtension(ext, ".jpg") || SameExtension(ext, ".jpeg") || SameExtension(ext, ".jpe"))
        return ImageFileType::Jpeg;
    if (SameExtension(ext, ".bmp"))
        return ImageFileType::Bmp;
    if (SameExtension(ext, ".png"))
        return ImageFileType::Png;
    return ImageFileType::None;
}

QString RemoveFileExtension(const QString& path)
{
    const QString name = GetFileNameFromPath(path);
    const qsizetype firstDot = name.indexOf(u'.');
    if (firstDot < 0)
        return name;
    // For example, "scan.123" and "a.12x" come back whole, because their text after the first dot
    // reads as a nonzero integer. "scan.png" gives "scan", and "a.000" gives "a". "a.b.png" comes
    // back whole because "b.png" is neither 3 nor 4 characters long.
    const QString candidate = name.mid(firstDot + 1);
    if (candidate.size() != 3 && candidate.size() != 4)
        return name;
    // As a scan for one signed decimal integer reads the candidate: white space, a sign, digits.
    qsizetype i = 0;
    while (i < candidate.size() && (candidate[i] == u' ' || (candidate[i] >= u'\t' && candidate[i] <= u'\r')))
        ++i;
    if (i < candidate.size() && (candidate[i] == u'+' || candidate[i] == u'-'))
        ++i;
    bool digits = false;
    bool nonZero = false;
    for (; i < candidate.size() && candidate[i] >= u'0' && candidate[i] <= u'9'; ++i) {
        digits = true;
        nonZero = nonZero || candidate[i] != u'0';
    }
    if (digits && nonZero)
        return name;
    return name.left(name.lastIndexOf(u'.'));
}

int GetEncoderClsid(const QString& mimeType, QByteArray* format)
{
    // The result is the MIME type's index in Qt's list of writable types, or -1 when Qt has no
    // writer for it.
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    const QByteArray wanted = mimeType.toUtf8();
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (types[i] != wanted)
            continue;
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(types[i]);
        if (formats.isEmpty())
            return -1;
        // The first format that Qt lists for the MIME type names the writer.
        if (format)
            *format = formats.first();
        return int(i);
    }
    return -1;
}

bool SaveWithImageEncoder(const QString& path, const QImage& image, int quality, QString* why)
{
    const ImageFileType type = GetImageFileType(path);
    const char* mime = MimeTypeOf(type);
    if (!mime) {
        Tell(why, WhyNoImageEncoder(path));
        return false;
    }
    if (image.isNull()) {
        Tell(why, QString::fromLatin1(kNoPicture));
        return false;
    }
    // From here on, every failure up to the file write is reported as an encoding failure.
    Tell(why, QString::fromLatin1(kNotEncoded));
    QByteArray format;
    if (GetEncoderClsid(QString::fromLatin1(mime), &format) < 0)
        return false;
    QByteArray bytes;
    {
        // The picture is encoded into memory, so the file is written only once encoding has
        // succeeded.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return false;
        QImageWriter writer(&buffer, format);
        if (type == ImageFileType::Jpeg)
            writer.setQuality(std::clamp(quality, 1, 100));
        if (!writer.write(image))
            return false;
    }
    return WriteWholeFile(path, bytes.constData(), bytes.size(), why);
}

bool SaveJpeg2000(const QString& path, const MCBitmap* bitmap, unsigned char quality)
{
    const ImageFileType type = GetImageFileType(path);
    if ((type != ImageFileType::Jp2 && type != ImageFileType::J2k) || !bitmap || !bitmap->GetBits())
        return false;
    const int bits = bitmap->GetBitCount();
    if (bits != 24 && bits != 32)
        return false;
    // Top-down R, G, B (and a fourth byte for 32 bits), as the image of the bitmap holds them.
    unsigned char* pixels = MCBitmap::DibToPixels(bitmap->GetDib());
    if (!pixels)
        return false;
    const qint64 width = bitmap->GetWidth();
    const qint64 height = bitmap->GetHeight();
    const size_t step = bits == 24 ? 3 : 4;
    const bool ok = EncodeJpeg2000(
        path, width, height, quality,
        [&](OPJ_INT32* r, OPJ_INT32* g, OPJ_INT32* b) {
            const size_t count = size_t(width) * size_t(height);
            const unsigned char* p = pixels;
            // step is 3 or 4. The fourth byte of 32-bit data is never read.
            for (size_t i = 0; i < count; ++i, p += step) {
                r[i] = p[0];
                g[i] = p[1];
                b[i] = p[2];
            }
        },
        nullptr);
    std::free(pixels);
    return ok;
}

bool SaveJpeg2000(const QString& path, const QImage& image, unsigned char quality, QString* why)
{
    if (image.isNull()) {
        Tell(why, QString::fromLatin1(kNoPicture));
        return false;
    }
    const QImage::Format f = image.format();
    // RGB32 and ARGB32 are used as they are; any other format is first converted to RGB32. Alpha
    // is never read.
    const QImage source = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    if (source.isNull()) {
        Tell(why, QString::fromLatin1(kNotEncoded));
        return false;
    }
    const qint64 width = source.width();
    const qint64 height = source.height();
    return EncodeJpeg2000(
        path, width, height, quality,
        [&](OPJ_INT32* r, OPJ_INT32* g, OPJ_INT32* b) {
            size_t i = 0;
            for (qint64 y = 0; y < height; ++y) {
                // Each row is read through constScanLine, at the position where QImage places it.
                const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(int(y)));
                for (qint64 x = 0; x < width; ++x, ++i) {
                    r[i] = qRed(row[x]);
                    g[i] = qGreen(row[x]);
                    b[i] = qBlue(row[x]);
                }
            }
        },
        why);
}

bool SaveImageFile(const QString& path, const QImage& image, int quality, QString* why)
{
    switch (GetImageFileType(path)) {
    case ImageFileType::Jp2:
    case ImageFileType::J2k:
        // The quality is clamped to fit an unsigned char, so 300 becomes 255 and -5 becomes 0.
        return SaveJpeg2000(path, image, (unsigned char)std::clamp(quality, 0, 255), why);
    case ImageFileType::None: Tell(why, UnknownTypeReason(path)); return false;
    default: return SaveWithImageEncoder(path, image, quality, why);
    }
}

QString WhyNoImageEncoder(const QString& path)
{
    // An empty result means SaveWithImageEncoder has an encoder for the type.
    switch (GetImageFileType(path)) {
    case ImageFileType::None: return UnknownTypeReason(path);
    case ImageFileType::Jp2:
    case ImageFileType::J2k:
        return QStringLiteral(
            "JPEG 2000 is offered by Save As Image only; choose .bmp, .jpg, .tif or .png here.");
    default: return QString();
    }
}

QString SaveFailedMessage(const QString& path, const QString& reason)
{
    // Both arguments are substituted in a single pass, so a '%' inside the path or the reason
    // stays as written.
    return QStringLiteral("I cannot save the file \"%1\".\n%2").arg(path, reason);
}

QString WhyNotWritable(const QString& path, const QString& error)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // The checks run in this order and the first true one gives the reason. Only when none applies
    // is the given error text used.
    if (!folder.isDir())
        return QStringLiteral("The folder does not exist.");
    if (file.isDir())
        return QStringLiteral("There is a folder of that name.");
    if (!folder.isWritable())
        return QStringLiteral("The folder cannot be written to.");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("The file is read-only.");
    return error.isEmpty() ? QStringLiteral("The file cannot be written.")
                           : QStringLiteral("The file cannot be written: %1.").arg(error);
}

QString CleanFileNamePart(const QString& name)
{
    // "." and ".." would name folders, so each is replaced as a whole.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    QString out = name;
    for (QChar& c : out) {
        // Each separator, NUL or control character becomes '_', so "a/b" becomes "a_b". The length
        // never changes.
        if (c == u'/' || c == u'\\' || c.unicode() == 0 || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return out;
}
