// The main window's side of the help window: made when the help button (or
// "Помощь") first opens it, destroyed before the main window.
#include "tfmmain.h"

#include "formstorage.h"
#include "tfmhelp.h"

void TfmMain::createHelpWindow()
{
    // Hidden until shown; it takes its settings file from FS1.
    m_helpWindow = std::make_unique<TfmHelp>(this, [this](const QString &message) { showError(message); });
    fmHelp = m_helpWindow.get();
    guarded([this] { fmHelp->FormCreate(FS1->IniFileName()); });
}

void TfmMain::destroyHelpWindow()
{
    // The help window goes first, so that its store saves before the main
    // window's.
    fmHelp = nullptr;
    m_helpWindow.reset();
}

void TfmMain::sbHelpClick()
{
    if (!fmHelp)
        createHelpWindow();
    fmHelp->showHelp();
}
