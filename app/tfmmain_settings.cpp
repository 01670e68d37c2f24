// Settings of the main window. Until the settings store is in, the window
// starts from its defaults every time.
#include "tfmmain.h"

void TfmMain::attachSettings() {}

void TfmMain::settingsSetPath(const QString &) {}

void TfmMain::settingsOnShow()
{
    guarded([this] { FS1RestorePlacement(); });
    guarded([this] { FormShow(); });
}

void TfmMain::settingsOnCloseQuery() {}

void TfmMain::settingsOnDestroy() {}

void TfmMain::FS1RestorePlacement()
{
    miDefClick();
}

void TfmMain::FS1SavePlacement() {}
