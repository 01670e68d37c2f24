#include "tfmhelp.h"

#include "helpplacement.h"
#include "helptext.h"

#include <QCloseEvent>
#include <QMargins>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

TfmHelp::TfmHelp(QWidget *mainWindow, ErrorHandler reportError, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FP1(this, QStringLiteral("Help"), FormStorage::fpState | FormStorage::fpPosition, false),
      m_mainWindow(mainWindow),
      m_reportError(std::move(reportError))
{
    setObjectName(QStringLiteral("fmHelp"));
    setWindowTitle(QStringLiteral("Справка"));
    setFixedSize(ClientWidth, ClientHeight);
    setWindowModality(Qt::NonModal);
    // Closing the guide never ends the program, even when it is the last
    // window on the screen.
    setAttribute(Qt::WA_QuitOnClose, false);

    reHelp = new QTextEdit(this);
    reHelp->setObjectName(QStringLiteral("reHelp"));
    reHelp->setReadOnly(true);
    reHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    reHelp->setLineWrapMode(QTextEdit::WidgetWidth);
    reHelp->setUndoRedoEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(reHelp);
    setFocusProxy(reHelp);

    FP1.onShow = [this] { FormShow(); };
    FP1.reportError = [this](const QString &message) { report(message); };
}

TfmHelp::~TfmHelp()
{
    // A guide still open at the end of the run keeps its place ("Visible"=1).
    FP1.windowDestroying();
}

void TfmHelp::FormCreate(const QString &iniPath)
{
    FP1.setIniFileName(iniPath);
}

void TfmHelp::showHelp()
{
    if (isVisible() && isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show(); // does nothing more when the window is already open
    raise();
    activateWindow();
}

void TfmHelp::setVisible(bool visible)
{
    if (!visible || isVisible() || m_opening) {
        QWidget::setVisible(visible);
        return;
    }
    m_opening = true;
    FP1.windowShowing(); // restore, then FormShow
    if (!m_centred) {
        centreOverMainWindow();
        m_centred = true;
    }
    QWidget::setVisible(true);
    m_opening = false;

    const QStringList errors = std::exchange(m_heldErrors, {});
    for (const QString &message : errors)
        report(message);
}

void TfmHelp::closeEvent(QCloseEvent *event)
{
    if (isVisible())
        FP1.windowCloseQuery(); // saves; a failure is reported, the window hides all the same
    event->accept();
}

void TfmHelp::FormShow()
{
    loadHelpText(readHelpFile(helpFileName()), *reHelp->document());
    reHelp->moveCursor(QTextCursor::Start);
}

void TfmHelp::centreOverMainWindow()
{
    if (!m_mainWindow)
        return;
    QSize outer = frameGeometry().size();
    if (outer == size()) {
        // Not framed by the window system yet: take the main window's frame
        // as the measure of this one's.
        const QRect inner = m_mainWindow->geometry();
        const QRect frame = m_mainWindow->frameGeometry();
        outer = size().grownBy(QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                                        frame.right() - inner.right(), frame.bottom() - inner.bottom()));
    }
    move(centredOver(m_mainWindow->frameGeometry(), outer));
}

void TfmHelp::report(const QString &message)
{
    if (m_opening) {
        m_heldErrors.append(message);
        return;
    }
    if (m_reportError)
        m_reportError(message);
}
