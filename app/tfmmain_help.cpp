// The help window's part of the main window (being built).
#include "tfmmain.h"

void TfmMain::sbHelpClick() {}
