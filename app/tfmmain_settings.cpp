// Settings of the main window: the store FS1 keeps section "Main" of
// "sp.ini" in the start-up folder. It takes over the window's first showing
// (restore, then FormShow), its close (save) and its destruction (save again
// if the close did not complete one).
//
// The stored control properties, in the order they are written and read:
//   rgCap_ItemIndex, rgChoice_ItemIndex, sbLeftRight_Down, sbTopDown_Down,
//   sbC_Down … sbB_Down (C D E F G A H B), sbAdd_Down, sbAd_Down, sbAbk_Down,
//   sbAb_Down, sbAdb_Down, cbShortNames_Checked, cbShowB_Checked,
//   miDef_Checked, miPlayer_Checked.
// A restored radio group index or check box state that differs from the
// present one raises the control's click handler, as any assignment from code
// does; the speed buttons and menu items follow their group rules silently.
// Then FS1RestorePlacement sets the chord state and runs the mode switch.
#include "tfmmain.h"

#include "controls.h"
#include "formstorage.h"
#include "guitar.h"
#include "hearpart.h"
#include "listenpart.h"
#include "playerpart.h"
#include "practicepart.h"

namespace {

FormStorage::StoredProp indexProp(const QString &name, RadioGroup *group)
{
    return FormStorage::intProp(
        name + QStringLiteral("_ItemIndex"), [group] { return group->itemIndex(); },
        [group](int index) { group->assignIndex(index); });
}

FormStorage::StoredProp downProp(const QString &name, SpeedButton *button)
{
    return FormStorage::boolProp(
        name + QStringLiteral("_Down"), [button] { return button->isDownState(); },
        [button](bool down) { button->assignDown(down); });
}

FormStorage::StoredProp checkedProp(const QString &name, CheckBox *box)
{
    return FormStorage::boolProp(
        name + QStringLiteral("_Checked"), [box] { return box->isChecked(); },
        [box](bool checked) { box->assignChecked(checked); });
}

FormStorage::StoredProp checkedProp(const QString &name, MenuItem *item)
{
    return FormStorage::boolProp(
        name + QStringLiteral("_Checked"), [item] { return item->isChecked(); },
        [item](bool checked) { item->assignChecked(checked); });
}

} // namespace

void TfmMain::attachSettings()
{
    FS1 = std::make_shared<FormStorage>(this, QStringLiteral("Main"), FormStorage::fpState, true);
    FS1->onShow = [this] { guarded([this] { FormShow(); }); };
    FS1->OnRestorePlacement = [this] { FS1RestorePlacement(); };
    FS1->OnSavePlacement = [this] { FS1SavePlacement(); };
    FS1->reportError = [this](const QString &message) { showError(message); };

    FS1->addStoredProp(indexProp(QStringLiteral("rgCap"), ui.rgCap));
    FS1->addStoredProp(indexProp(QStringLiteral("rgChoice"), ui.rgChoice));
    FS1->addStoredProp(downProp(QStringLiteral("sbLeftRight"), ui.sbLeftRight));
    FS1->addStoredProp(downProp(QStringLiteral("sbTopDown"), ui.sbTopDown));
    const std::pair<const char16_t *, SpeedButton *> buttons[] = {
        {u"sbC", ui.sbC},     {u"sbD", ui.sbD},   {u"sbE", ui.sbE},     {u"sbF", ui.sbF},
        {u"sbG", ui.sbG},     {u"sbA", ui.sbA},   {u"sbH", ui.sbH},     {u"sbB", ui.sbB},
        {u"sbAdd", ui.sbAdd}, {u"sbAd", ui.sbAd}, {u"sbAbk", ui.sbAbk}, {u"sbAb", ui.sbAb},
        {u"sbAdb", ui.sbAdb},
    };
    for (const auto &[name, button] : buttons)
        FS1->addStoredProp(downProp(QString::fromUtf16(name), button));
    FS1->addStoredProp(checkedProp(QStringLiteral("cbShortNames"), ui.cbShortNames));
    FS1->addStoredProp(checkedProp(QStringLiteral("cbShowB"), ui.cbShowB));
    FS1->addStoredProp(checkedProp(QStringLiteral("miDef"), ui.miDef));
    FS1->addStoredProp(checkedProp(QStringLiteral("miPlayer"), ui.miPlayer));
}

void TfmMain::settingsOnShow()
{
    m_firstShowing = true;
    FS1->windowShowing();
    m_firstShowing = false;
}

void TfmMain::sessionEnd()
{
    m_sessionEnding = true;
    m_closing = true;
    m_player->sessionEnding();
    FS1->windowCloseQuery();
}

void TfmMain::FS1RestorePlacement()
{
    m_hear->restore(*FS1);
    const int chordN = FS1->ReadIntValue(QStringLiteral("chordN"), 1);
    const int locchordN = FS1->ReadIntValue(QStringLiteral("locchordN"), 1);
    const int shift1 = FS1->ReadIntValue(QStringLiteral("shift1"), 0);
    const int shift2 = FS1->ReadIntValue(QStringLiteral("shift2"), 0);
    m_browser.choose(ChordChoice{shift1, shift2, chordN, locchordN});
    m_browser.setDevbase(FS1->ReadIntValue(QStringLiteral("devbase"), 0));
    ui.cmbNames->assignIndex(guitar::storedChordLine(chordN));
    m_browser.setCapo(FS1->ReadIntValue(QStringLiteral("cap"), 0));
    m_listen->restore(*FS1);
    if (ui.miDef->isChecked())
        miDefClick();
    else
        miPlayerClick();
}

void TfmMain::FS1SavePlacement()
{
    FS1->WriteIntValue(QStringLiteral("chordN"), m_browser.chordN());
    FS1->WriteIntValue(QStringLiteral("locchordN"), m_browser.locchordN());
    FS1->WriteIntValue(QStringLiteral("shift1"), m_browser.shift1());
    FS1->WriteIntValue(QStringLiteral("shift2"), m_browser.shift2());
    FS1->WriteIntValue(QStringLiteral("devbase"), m_browser.devbase());
    FS1->WriteIntValue(QStringLiteral("cap"), m_browser.cap());
    m_listen->save(*FS1);
    m_player->save(*FS1);
    m_practice->save(*FS1);
    m_hear->save(*FS1);
}
