#include "imaging/controls/wait_progress.h"

#include "framework/app_windows.h"
#include "framework/stage_trace.h"
#include "imaging/controls/app_helpers.h"

#include <QProgressBar>
#include <mutex>

void MCDlgWaitProgress::RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (fw::findDialogTemplate(IDD))
            return;
        fw::DialogTemplate t;
        t.id = IDD;
        t.cx = 169;
        t.cy = 65;
        t.controls = {
            {-1, fw::Ctl::Frame, {}, 7, 7, 155, 51},
            {IDC_TEXT, fw::Ctl::Static, QStringLiteral("Please wait..."), 13, 17, 143, 13},
            {IDC_PROGRESS, fw::Ctl::Progress, {}, 13, 30, 143, 13},
        };
        fw::registerDialogTemplate(t);
    });
}

namespace {
int registerFirst()
{
    MCDlgWaitProgress::RegisterTemplate();
    return MCDlgWaitProgress::IDD;
}
}  // namespace

MCDlgWaitProgress::MCDlgWaitProgress(QWidget* parent) : fw::Dialog(registerFirst(), parent)
{
    m_Progress = item<QProgressBar>(IDC_PROGRESS);
    // No caption: a plain framed window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
}

MCDlgWaitProgress::~MCDlgWaitProgress() = default;

void MCDlgWaitProgress::DoDataExchange(fw::DataExchange& dx) { dx.text(IDC_TEXT, m_strText); }

bool MCDlgWaitProgress::Create(QWidget* parent)
{
    const fw::Stage stage("progress");
    if (!parent)
        parent = fw::mainFrame();
    if (parent != parentWidget())
        setParent(parent, windowFlags());
    setModal(false);
    initialize();
    // The window has no button, so it takes no input either: Escape or the close box must not take
    // it down under the running operation.
    busy_ = std::make_unique<fw::LongTask>();
    m_Shown.invalidate();
    show();
    if (parent) {
        // Centred over the owner.
        const QRect pr = parent->frameGeometry();
        move(pr.center() - rect().center());
    }
    PumpMessages();
    return true;
}

void MCDlgWaitProgress::DestroyWindow()
{
    busy_.reset();
    hide();
}

void MCDlgWaitProgress::SetRange(int lower, int upper)
{
    if (m_Progress)
        m_Progress->setRange(lower, upper);
}

void MCDlgWaitProgress::SetPos(int pos)
{
    if (m_Progress)
        m_Progress->setValue(pos);
}

void MCDlgWaitProgress::Step(const QString& text, int pos)
{
    const fw::Stage stage("progress");
    m_strText = text;
    // Drawing the window costs more than a file or frame of the work it reports; faster than the
    // screen can follow, a step need not be drawn.
    const bool last = m_Progress && pos >= m_Progress->maximum();
    if (!m_Shown.isValid() || last || m_Shown.elapsed() >= m_nShowInterval) {
        UpdateData(false);
        SetPos(pos);
        m_Shown.start();
    }
    PumpMessages();
}
