// Player mode of the main window (being built: only the panel exists yet).
#include "tfmmain.h"

void TfmMain::buildPlayerPanel() {}
void TfmMain::enterPlayer() {}
void TfmMain::miOpenClick() {}
void TfmMain::OpenSequence() {}
void TfmMain::rgPlChoiceClick() {}
void TfmMain::btPlayClick() {}
void TfmMain::CountdownStep() {}
void TfmMain::tmDelayFirstTimer() {}
void TfmMain::tmDelayFirst2Timer() {}
void TfmMain::NextSequenceLine() {}
void TfmMain::tmDelayTimer() {}
void TfmMain::btStopClick() {}
void TfmMain::btRevClick() {}
void TfmMain::seTempoChange() {}
void TfmMain::ReadSequenceLine() {}
void TfmMain::ApplySequenceLine() {}
