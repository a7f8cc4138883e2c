/*
 * Runs the shared colour chooser and keeps its 16 custom colours in step with the settings. Choose
 * reads the process-wide table once, then hands its dialog array to DoModal. DoModal copies that
 * array into the chooser, copies the user's edits back and then calls SaveCustomColors. The stored
 * half mirrors the settings, so only entries that differ from it are written.
 */
#include "imaging/controls/color_dialog.h"

#include "framework/common_dialogs.h"
#include "framework/message_box.h"
#include "framework/profile.h"

MCCustomColorTable CustomColorTable = {
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
     0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
     0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}};
bool CustomColorsNotLoaded = true;

namespace {
const QString kSection = QStringLiteral("Custom Colors");
constexpr fw::ColorRef kWhite = 0xFFFFFF;
}  // namespace

MCColorDialog::MCColorDialog(fw::ColorRef initial, unsigned flags, QWidget* parent)
{
    m_cc.hwndOwner = parent;
    m_cc.rgbResult = initial;
    m_cc.Flags = flags;
}

int MCColorDialog::DoModal()
{
    fw::ColorChoice choice;
    // Without CC_RGBINIT the chooser opens on black and ignores rgbResult.
    choice.initial = (m_cc.Flags & CC_RGBINIT) ? fw::toQColor(m_cc.rgbResult) : QColor(Qt::black);
    for (int i = 0; i < 16; ++i)
        choice.custom[size_t(i)] = m_cc.lpCustColors ? m_cc.lpCustColors[i] : kWhite;
    const std::optional<QColor> chosen = fw::chooseColor(m_cc.hwndOwner, choice);
    // Custom colours are copied back even on cancel, keeping only the low 24 colour bits.
    if (m_cc.lpCustColors)
        for (int i = 0; i < 16; ++i)
            m_cc.lpCustColors[i] = choice.custom[size_t(i)] & 0xFFFFFF;
    if (chosen)
        m_cc.rgbResult = fw::fromQColor(*chosen);
    // Saving runs on cancel too, since the edits above are already in the table.
    SaveCustomColors();
    return chosen ? fw::IdOk : fw::IdCancel;
}

void MCColorDialog::LoadCustomColors()
{
    for (int i = 0; i < 16; ++i) {
        const auto v =
            static_cast<fw::ColorRef>(fw::Profile::getInt(kSection, QString::number(i), int(kWhite)));
        // Both halves start equal, so nothing is saved until the user edits an entry.
        CustomColorTable.stored[i] = v;
        CustomColorTable.dialog[i] = v;
    }
    CustomColorsNotLoaded = false;
}

void MCColorDialog::SaveCustomColors()
{
    // Only entries the user changed touch the settings; white is the default, so it is not kept.
    for (int i = 0; i < 16; ++i) {
        const fw::ColorRef now = CustomColorTable.dialog[i];
        if (now == CustomColorTable.stored[i])
            continue;
        // A removed key reads back as white on the next load.
        if (now == kWhite)
            fw::Profile::remove(kSection, QString::number(i));
        else
            fw::Profile::writeInt(kSection, QString::number(i), int(now));
        CustomColorTable.stored[i] = now;
    }
}

std::optional<fw::ColorRef> MCColorDialog::Choose(QWidget* owner, fw::ColorRef initial)
{
    MCColorDialog dlg(0, 0, nullptr);
    // The settings are read once per process; later calls reuse the in-memory table.
    if (CustomColorsNotLoaded)
        LoadCustomColors();
    dlg.m_cc.lpCustColors = CustomColorTable.dialog;
    dlg.m_cc.rgbResult = initial;
    dlg.m_cc.Flags |= CC_RGBINIT | CC_FULLOPEN;
    dlg.m_cc.hwndOwner = owner;
    if (dlg.DoModal() != fw::IdOk)
        return std::nullopt;
    return dlg.GetColor();
}
