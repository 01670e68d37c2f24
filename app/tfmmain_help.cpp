// The main window's side of the help window: made with it, opened by the help button.
#include "tfmmain.h"

#include "formstorage.h"
#include "tfmhelp.h"

void TfmMain::createHelpWindow()
{
    // Made after the main window, hidden; it takes its settings file from FS1.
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
    fmHelp->showHelp();
}
