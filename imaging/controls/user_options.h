#pragma once
// The user-options record: preferences read from the settings section "UserOptions" all at once
// when the record is made and written back all at once when it is destroyed. In between the program
// reads and changes the fields directly through AppUserOptions.

#include "framework/format.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// The leading part of a logical font as the options keep it (keys prefix + "Height", "Weight",
// "Italic", "Underline", "StrikeOut", "CharSet1", "CharFont").
struct MCOptionsFont {
    static constexpr int kFaceNameChars = 32;  // including the terminator
    int32_t lfHeight = 12;
    int32_t lfWeight = 400;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    QString lfFaceName = QStringLiteral("Verdana");  // at most 31 characters
};

class MCUserOptions {
public:
    MCUserOptions();   // reads every value
    ~MCUserOptions();  // writes every value back
    MCUserOptions(const MCUserOptions&) = delete;
    MCUserOptions& operator=(const MCUserOptions&) = delete;

    void LoadAnnoFont();
    void LoadMeasFont();
    void SaveAnnoFont();
    void SaveMeasFont();
    void LoadNetFolder();

    // Every key in the order it is read and written (84 keys).
    static QStringList Keys();

    QString m_strSection = QStringLiteral("UserOptions");

    int m_nAutoClose = 0;
    int m_nAnonExports = 1;
    fw::ColorRef m_crAnnoColor = 0xFFFF;  // "DAnnoColor"
    fw::ColorRef m_crDistColor = 255;     // "DDistColor"
    fw::ColorRef m_crAngleColor = 255;    // "DAngleColor"
    QString m_strStyle = QStringLiteral("blue");
    fw::ColorRef m_crDocBgColor2 = 0x505050;
    bool m_bDefAnnotations = false;
    bool m_bRulersOn = false;
    bool m_bUseVfw = false;
    int m_nVideoSource = 0;
    MCOptionsFont m_AnnoFont;  // "Anno..."
    MCOptionsFont m_MeasFont;  // "Meas..."
    int m_nLineWidth = 1;
    int m_nFontSizeType = 1;     // 1: label size from the image width; 0: the font height
    int m_nFontSizeFactor = 40;  // image width / factor = label size; 12..48
    bool m_bOpenStudyDlg = false;
    bool m_bUpsideDown = false;
    int m_nMiddleScroll = 2;
    int m_nRightTool1 = 4;
    int m_nMiddleTool1 = 1;
    int m_nMiddleScroll1 = 2;
    int m_nRightTool2 = 4;
    int m_nMiddleTool2 = 0;
    int m_nMiddleScroll2 = 2;
    int m_nRightTool3 = 0;
    int m_nMiddleTool3 = 1;
    int m_nMiddleScroll3 = 2;
    bool m_bSingleInstance = true;
    bool m_bCloseOldFiles = false;
    bool m_bUseSeriesTemplate = false;
    QString m_strSeriesTemplateFile;
    bool m_bUseDefaultWindow = false;
    int m_nDefaultLevel = 0;
    int m_nDefaultWindow = 0;
    int m_nDefaultFitPolicy = 0;
    int m_nDefaultRotation = 0;
    bool m_bShowDefaultAnnotations = false;
    int m_nDefaultFlipping = 0;
    int m_nExtraWin1Type = 0;
    bool m_bShowExtraWindow1 = false;
    int m_nExtraWin2Type = 1;
    bool m_bShowExtraWindow2 = false;
    int m_nExtraWin3Type = 3;
    bool m_bShowExtraWindow3 = false;
    int m_nExtraWin4Type = 3;
    bool m_bShowExtraWindow4 = false;
    bool m_bApplyProcessingToAll = false;
    bool m_bApplyWindowToAll = true;
    bool m_bApplyAnnotationsToAll = false;
    bool m_bApplyZoomToAll = true;
    bool m_bShowAnnotationsInUS = false;
    bool m_bUseExtDictionary = false;
    QString m_strExtDictionaryFile;
    int m_nZoomPolicy = 2;
    bool m_bApplyPalettesToAll = true;
    int m_nParaxialDistance = 4;
    int m_nParaxialLength = 100;
    bool m_bPrintHeader = false;
    QString m_strHeader;
    bool m_bPrintFooter = false;
    QString m_strFooter;
    bool m_bPrintHeaderDate = false;
    bool m_bPrintHeaderPageNum = false;
    bool m_bPrintFooterDate = false;
    bool m_bPrintFooterPageNum = false;
    bool m_bUseAsyncCStore = false;  // "Use Asynchronous CStore"
    bool m_bUseAsyncCMove = false;   // "Use Asynchronous CMove"
    int m_nMouseSensitivity = 50;
    int m_nVideoDriver = 0;
    QString m_strDBFolder;
    QString m_strNetFolder;

private:
    struct NoStorage {};
    explicit MCUserOptions(NoStorage);  // defaults only, nothing read or written
    bool m_bStored = true;
    template <class V>
    void visit(V& v);
    template <class V>
    void visitFont(V& v, const QString& prefix, MCOptionsFont& f);
};

// The one record of the process: made at start-up, deleted (and so saved) at exit.
extern MCUserOptions* AppUserOptions;

// A copy of the "SeriesTemplateFile" option (empty while there is no record).
QString GetSeriesTemplateFile();
