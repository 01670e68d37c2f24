// The sound companion's part of the main window (being built).
#include "tfmmain.h"

void TfmMain::cbSoundClick() {}
void TfmMain::FormClose() {}
