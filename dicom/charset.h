#pragma once
// Specific Character Set (0008,0005) to code page, and conversion between value bytes and text.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>

struct CharsetCodePageRow {
    const char* text;   // "ISO_IR nnn" form (or the one term)
    const char* text2;  // "ISO 2022 IR nnn" form, or null
    int codePage;
};
constexpr int kCharsetCodePageRows = 17;
extern const CharsetCodePageRow CharsetCodePageTable[kCharsetCodePageRows];

// Code page of a Specific Character Set text (first row whose text occurs in it; 0 otherwise).
int GetCharsetCodePage(QStringView charset);

// Bytes up to the first NUL (null gives an empty text) decoded under the character set.
QString DecodeWithCharset(const char* bytes, const QString& charset);
QString DecodeDicomText(const char* bytes, const QString& charset);
// The same on a value that need not be terminated: decoding stops at count or at the first NUL.
QString DecodeWithCharset(const char* bytes, size_t count, const QString& charset);
QString DecodeDicomText(const char* bytes, size_t count, const QString& charset);

// Value bytes of a text (QByteArray keeps a terminator after them). A null QByteArray when memory
// runs out; an empty one when nothing converts.
QByteArray EncodeWithCharset(const QString& text, const QString& charset);
QByteArray EncodeDicomText(const QString& text, const QString& charset);

// Plain code-page conversions (code page 0 = the ANSI code page, windows-1252). Invalid bytes
// decode as U+FFFD; characters the code page lacks encode as '?'. Decoding stops at the first NUL.
QString CodePageToWide(int codePage, const char* bytes, size_t count);
QByteArray WideToCodePage(int codePage, QStringView text);
