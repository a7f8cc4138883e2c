#pragma once
// Writing a picture into an image file whose format follows the extension of the chosen name:
// BMP, JPEG, TIFF and PNG through Qt's image writers, JPEG 2000 (bare codestream or JP2 file)
// through OpenJPEG. Every file goes through a save file that replaces the old one only after a
// complete write, so a failure leaves no file and an old file as it was. The functions show
// nothing: they answer false and, when asked, say why in a sentence the caller shows.

#include <QByteArray>
#include <QString>

class MCBitmap;
class QImage;

// File-type filters of the save dialog: Save As Image's, with JPEG 2000, and the panoramic and
// paraxial exports', without.
inline constexpr const char* kSaveAsImageFilter =
    "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg;*.jpe;*.jpeg|Tiff Files (*.tif)|*.tif|"
    "PNG Files (*.png)|*.png|JPEG2000 Files (*.jp2,j2k)|*.jp2;*.j2k||";
inline constexpr const char* kExportImageFilter =
    "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg;*.jpe;*.jpeg|Tiff Files (*.tif)|*.tif|"
    "PNG Files (*.png)|*.png||";

// The formats of the extension table, in the order its rows are tried.
enum class ImageFileType { None, Jp2, J2k, Tiff, Jpeg, Bmp, Png };

// The text from the last '.' of the file name (the part after the path's last '/') to its end,
// dot included; empty when the file name has no '.'.
QString GetImageExtension(const QString& path);
// The row of the extension table for the path's extension, compared without regard to the case
// of A to Z: ".jp2", ".j2k", ".tif"/".tiff", ".jpg"/".jpeg"/".jpe", ".bmp", ".png"; None else.
ImageFileType GetImageFileType(const QString& path);

// The file name of a source path as a default name for a saved picture: without its extension
// when that looks like one (3 or 4 characters after the first '.', not starting with a non-zero
// number), else whole. IM0001.dcm -> IM0001, a.b.c -> a.b, 1.2.840.10008 and CT.0001 stay.
QString RemoveFileExtension(const QString& path);

// Index of the image writer whose MIME type equals mimeType exactly (case-sensitive) in
// QImageWriter::supportedMimeTypes(), writing its format name into *format; -1 when there is none
// (*format untouched).
int GetEncoderClsid(const QString& mimeType, QByteArray* format);

// Why the image writers cannot write the type of the path's extension; empty when they can.
QString WhyNoImageEncoder(const QString& path);
// Writes the picture through the image writer of the path's extension: TIFF, JPEG with the given
// quality (1..100), BMP or PNG. Any other extension, ".jp2" and ".j2k" included, writes nothing.
bool SaveWithImageEncoder(const QString& path, const QImage& image, int quality, QString* why = nullptr);

// JPEG 2000 at the given quality (100 lossless, else the compression ratio
// 10 - (quality + 1) / 10): a JP2 file for ".jp2", a bare codestream for ".j2k", nothing (false)
// for any other extension. The picture's red, green and blue go in as three 8-bit components.
// The bitmap must be 24 or 32 bits per pixel; it stays the caller's.
bool SaveJpeg2000(const QString& path, const MCBitmap* bitmap, unsigned char quality);
bool SaveJpeg2000(const QString& path, const QImage& image, unsigned char quality, QString* why = nullptr);

// The whole dispatch of saving a rendered frame: JPEG 2000 for ".jp2" and ".j2k", the image
// writers for the other rows of the table, nothing for any other extension.
bool SaveImageFile(const QString& path, const QImage& image, int quality, QString* why = nullptr);

// The message of a save that failed: the file and the reason.
QString SaveFailedMessage(const QString& path, const QString& reason);
// Why a file cannot be opened for writing, in the user's terms: the folder is missing or read-only,
// the name is a folder's, the file is read-only; else the system's error.
QString WhyNotWritable(const QString& path, const QString& error = {});

// A patient name made safe as part of a file name: '/', '\', NUL and other control characters
// become '_', and a name that is "." or ".." becomes "_".
QString CleanFileNamePart(const QString& name);
