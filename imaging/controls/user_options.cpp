/*
 * Stores the user-options record. One visit template lists every key with its field, and small
 * visitor structs decide what happens at each key: Reader fetches from the profile, Writer stores
 * to it and Lister only collects names. The constructor runs a Reader and then clamps two values,
 * while the destructor runs a Writer and flushes. The per-font and net-folder methods run the same
 * visitors over part of the keys, so a key added to visit is read, written and listed at once.
 */
#include "imaging/controls/user_options.h"

#include "framework/profile.h"

MCUserOptions* AppUserOptions = nullptr;

namespace {

// Visitors walk the keys in the one order used for reading and writing.
struct Reader {
    const QString& sec;
    // Each read passes the field's current value as the default, so a key missing from the profile
    // leaves the field's initialiser in place.
    void integer(const char* key, int& v) { v = fw::Profile::getInt(sec, QLatin1String(key), v); }
    void color(const char* key, fw::ColorRef& v)
    {
        v = static_cast<fw::ColorRef>(fw::Profile::getInt(sec, QLatin1String(key), static_cast<int>(v)));
    }
    void boolean(const char* key, bool& v)
    {
        // Any nonzero number reads as true: a stored 2 becomes true and is written back as 1.
        v = fw::Profile::getInt(sec, QLatin1String(key), v ? 1 : 0) != 0;
    }
    void byte(const char* key, uint8_t& v)
    {
        // Only the low byte is kept: a stored 300 becomes 44, and -1 becomes 255.
        v = static_cast<uint8_t>(fw::Profile::getInt(sec, QLatin1String(key), v) & 0xFF);
    }
    void text(const char* key, QString& v) { v = fw::Profile::getString(sec, QLatin1String(key), v); }
    void face(const char* key, QString& v)
    {
        QString s = fw::Profile::getString(sec, QLatin1String(key), v);
        // The name is kept up to its terminator, in a field of 32 characters: a longer stored name
        // is cut to 31 so the field always ends in its terminator.
        const qsizetype nul = s.indexOf(QChar(0));
        // For example "Arial\0junk" becomes "Arial", and a 40-character name keeps its first 31
        // characters.
        if (nul >= 0)
            s.truncate(nul);
        if (s.size() > MCOptionsFont::kFaceNameChars - 1)
            s.truncate(MCOptionsFont::kFaceNameChars - 1);
        v = s;
    }
};

// Booleans go out as 0 or 1, and bytes and colours as plain integers, which are the forms Reader
// expects to read back.
struct Writer {
    const QString& sec;
    void integer(const char* key, int& v) { fw::Profile::writeInt(sec, QLatin1String(key), v); }
    void color(const char* key, fw::ColorRef& v)
    {
        fw::Profile::writeInt(sec, QLatin1String(key), static_cast<int>(v));
    }
    void boolean(const char* key, bool& v) { fw::Profile::writeInt(sec, QLatin1String(key), v ? 1 : 0); }
    void byte(const char* key, uint8_t& v) { fw::Profile::writeInt(sec, QLatin1String(key), int(v)); }
    void text(const char* key, QString& v) { fw::Profile::writeString(sec, QLatin1String(key), v); }
    void face(const char* key, QString& v) { fw::Profile::writeString(sec, QLatin1String(key), v); }
};

// Lister reads and changes nothing; it takes the field references only so it can share visit's
// calls with the other visitors.
struct Lister {
    QStringList keys;
    template <class T>
    void add(const char* key, T&)
    {
        keys << QLatin1String(key);
    }
    void integer(const char* k, int& v) { add(k, v); }
    void color(const char* k, fw::ColorRef& v) { add(k, v); }
    void boolean(const char* k, bool& v) { add(k, v); }
    void byte(const char* k, uint8_t& v) { add(k, v); }
    void text(const char* k, QString& v) { add(k, v); }
    void face(const char* k, QString& v) { add(k, v); }
};

// Prefixed font keys need a stable buffer for the visitor's const char* key.
struct FontKeys {
    QByteArray height, weight, italic, underline, strikeOut, charSet, face;
    // For the prefix "Anno" the keys are "AnnoHeight", "AnnoWeight" and so on up to "AnnoCharSet1"
    // and "AnnoCharFont". The object lives until visitFont returns, which outlasts every use of
    // the pointers it hands out.
    explicit FontKeys(const QString& p)
        : height((p + QStringLiteral("Height")).toLatin1()),
          weight((p + QStringLiteral("Weight")).toLatin1()),
          italic((p + QStringLiteral("Italic")).toLatin1()),
          underline((p + QStringLiteral("Underline")).toLatin1()),
          strikeOut((p + QStringLiteral("StrikeOut")).toLatin1()),
          charSet((p + QStringLiteral("CharSet1")).toLatin1()),
          face((p + QStringLiteral("CharFont")).toLatin1())
    {}
};

}  // namespace

template <class V>
void MCUserOptions::visitFont(V& v, const QString& prefix, MCOptionsFont& f)
{
    const FontKeys k(prefix);
    v.integer(k.height.constData(), f.lfHeight);
    v.integer(k.weight.constData(), f.lfWeight);
    v.byte(k.italic.constData(), f.lfItalic);
    v.byte(k.underline.constData(), f.lfUnderline);
    v.byte(k.strikeOut.constData(), f.lfStrikeOut);
    v.byte(k.charSet.constData(), f.lfCharSet);
    // The face goes through face() rather than text(), so reading it applies the NUL cut and the
    // 31-character limit.
    v.face(k.face.constData(), f.lfFaceName);
}

// Every key in its read and write order, the two font blocks and "Net Folder" included (they also
// have load and save operations of their own).
template <class V>
void MCUserOptions::visit(V& v)
{
    v.integer("AutoClose", m_nAutoClose);
    v.integer("AnonExports", m_nAnonExports);
    v.color("DAnnoColor", m_crAnnoColor);
    v.color("DDistColor", m_crDistColor);
    v.color("DAngleColor", m_crAngleColor);
    v.text("Style", m_strStyle);
    v.color("DocBgColor2", m_crDocBgColor2);
    v.boolean("DefAnnotations", m_bDefAnnotations);
    v.boolean("RulersOn", m_bRulersOn);
    visitFont(v, QStringLiteral("Anno"), m_AnnoFont);
    visitFont(v, QStringLiteral("Meas"), m_MeasFont);
    v.integer("LineWidth", m_nLineWidth);
    v.boolean("UseVfw", m_bUseVfw);
    v.integer("VideoSource", m_nVideoSource);
    v.integer("FontSizeType", m_nFontSizeType);
    v.integer("FontSizeFactor", m_nFontSizeFactor);
    v.boolean("OpenStudyDlg", m_bOpenStudyDlg);
    v.boolean("UpsideDown", m_bUpsideDown);
    v.integer("MiddleScroll", m_nMiddleScroll);
    v.integer("RightTool1", m_nRightTool1);
    v.integer("MiddleTool1", m_nMiddleTool1);
    v.integer("MiddleScroll1", m_nMiddleScroll1);
    v.integer("RightTool2", m_nRightTool2);
    v.integer("MiddleTool2", m_nMiddleTool2);
    v.integer("MiddleScroll2", m_nMiddleScroll2);
    v.integer("RightTool3", m_nRightTool3);
    v.integer("MiddleTool3", m_nMiddleTool3);
    v.integer("MiddleScroll3", m_nMiddleScroll3);
    v.boolean("SingleInstance", m_bSingleInstance);
    v.boolean("CloseOldFiles", m_bCloseOldFiles);
    v.boolean("UseSeriesTemplate", m_bUseSeriesTemplate);
    v.text("SeriesTemplateFile", m_strSeriesTemplateFile);
    v.boolean("UseDefaultWindow", m_bUseDefaultWindow);
    v.integer("DefaultLevel", m_nDefaultLevel);
    v.integer("DefaultWindow", m_nDefaultWindow);
    v.integer("DefaultFitPolicy", m_nDefaultFitPolicy);
    v.integer("DefaultRotation", m_nDefaultRotation);
    v.boolean("ShowDefaultAnnotations", m_bShowDefaultAnnotations);
    v.integer("DefaultFlipping", m_nDefaultFlipping);
    v.integer("ExtraWin1 Type", m_nExtraWin1Type);
    v.boolean("Show ExtraWindow1", m_bShowExtraWindow1);
    v.integer("ExtraWin2 Type", m_nExtraWin2Type);
    v.boolean("Show ExtraWindow2", m_bShowExtraWindow2);
    v.integer("ExtraWin3 Type", m_nExtraWin3Type);
    v.boolean("Show ExtraWindow3", m_bShowExtraWindow3);
    v.integer("ExtraWin4 Type", m_nExtraWin4Type);
    v.boolean("Show ExtraWindow4", m_bShowExtraWindow4);
    v.boolean("Apply Processing To All", m_bApplyProcessingToAll);
    v.boolean("Apply Window To All", m_bApplyWindowToAll);
    v.boolean("Apply Annotations To All", m_bApplyAnnotationsToAll);
    v.boolean("Apply Zoom To All", m_bApplyZoomToAll);
    v.boolean("Apply Palettes To All", m_bApplyPalettesToAll);
    v.boolean("Show Annotations In US", m_bShowAnnotationsInUS);
    v.boolean("UseExtDictionary", m_bUseExtDictionary);
    v.text("ExtDictionaryFile", m_strExtDictionaryFile);
    v.integer("Zoom Policy", m_nZoomPolicy);
    v.integer("Paraxial Distance", m_nParaxialDistance);
    v.integer("Paraxial Length", m_nParaxialLength);
    v.boolean("Print Header", m_bPrintHeader);
    v.text("Header", m_strHeader);
    v.boolean("Print Footer", m_bPrintFooter);
    v.text("Footer", m_strFooter);
    v.boolean("Print Header Date", m_bPrintHeaderDate);
    v.boolean("Print Header PageNum", m_bPrintHeaderPageNum);
    v.boolean("Print Footer Date", m_bPrintFooterDate);
    v.boolean("Print Footer PageNum", m_bPrintFooterPageNum);
    v.boolean("Use Asynchronous CStore", m_bUseAsyncCStore);
    v.boolean("Use Asynchronous CMove", m_bUseAsyncCMove);
    v.integer("Mouse Sensitivity", m_nMouseSensitivity);
    v.integer("Video Driver", m_nVideoDriver);
    v.text("DB Folder", m_strDBFolder);
    v.text("Net Folder", m_strNetFolder);
}

MCUserOptions::MCUserOptions()
{
    Reader r{m_strSection};
    // visit reads every key, and the checks below then replace out-of-range values. For example, a
    // FontSizeType of 2 becomes 1, and a FontSizeFactor of 10 or 50 becomes 40, while 12 and 48
    // pass.
    visit(r);
    // Forced ranges apply on reading only; the corrected value is what goes back.
    if (m_nFontSizeType < 0 || m_nFontSizeType > 1)
        m_nFontSizeType = 1;
    if (m_nFontSizeFactor < 12 || m_nFontSizeFactor > 48)
        m_nFontSizeFactor = 40;
}

// A record made this way reads nothing; m_bStored false makes its destructor skip the writing too.
MCUserOptions::MCUserOptions(NoStorage) : m_bStored(false) {}

MCUserOptions::~MCUserOptions()
{
    // Only the NoStorage probe ends here; every other record writes all its keys back, including
    // any it never changed.
    if (!m_bStored)
        return;
    Writer w{m_strSection};
    visit(w);
    // flush runs once, after all keys are written; the Save methods below write without it.
    fw::Profile::flush();
}

void MCUserOptions::LoadAnnoFont()
{
    Reader r{m_strSection};
    // Reads just the seven "Anno" keys over the current font, leaving every other field as it is.
    visitFont(r, QStringLiteral("Anno"), m_AnnoFont);
}

void MCUserOptions::LoadMeasFont()
{
    Reader r{m_strSection};
    visitFont(r, QStringLiteral("Meas"), m_MeasFont);
}

void MCUserOptions::SaveAnnoFont()
{
    Writer w{m_strSection};
    // Writes only the font block; the destructor writes the same keys again at exit, from whatever
    // the field holds then.
    visitFont(w, QStringLiteral("Anno"), m_AnnoFont);
}

void MCUserOptions::SaveMeasFont()
{
    Writer w{m_strSection};
    visitFont(w, QStringLiteral("Meas"), m_MeasFont);
}

void MCUserOptions::LoadNetFolder()
{
    // Same default rule as Reader: a missing "Net Folder" key keeps the current path.
    m_strNetFolder = fw::Profile::getString(m_strSection, QStringLiteral("Net Folder"), m_strNetFolder);
}

QStringList MCUserOptions::Keys()
{
    // A probe object is needed because visit passes fields by reference; Lister ignores their
    // values.
    MCUserOptions probe(NoStorage{});
    Lister l;
    probe.visit(l);
    return l.keys;
}

QString GetSeriesTemplateFile()
{
    return AppUserOptions ? AppUserOptions->m_strSeriesTemplateFile : QString();
}
