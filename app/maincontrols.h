#pragma once

// The main window's own controls: the board with its capo selector and
// mirror buttons, the two mode panels, the identify panel, and the menu items
// of the window itself. The names are the ones the settings file ("sp.ini",
// e.g. "rgCap_ItemIndex", "sbC_Down") and the window's layout go by; the
// parts (app/*part.h) own their controls themselves.

#include <array>

class BoardPanel;
class CheckBox;
class ComboList;
class MenuItem;
class QLabel;
class QPushButton;
class QWidget;
class RadioGroup;
class SpeedButton;

struct MainControls {
    // ---- the board
    BoardPanel *pnlGriff = nullptr;
    RadioGroup *rgCap = nullptr;
    SpeedButton *sbTopDown = nullptr;
    QWidget *pnl01 = nullptr; // holds sbLeftRight, over the panels
    SpeedButton *sbLeftRight = nullptr;
    SpeedButton *sbHelp = nullptr;
    // ---- the panels of the two modes, one over the other
    QWidget *pnlDef = nullptr;
    QWidget *pnPlayer = nullptr;
    // ---- the identify panel: notes C D E F G A H B, accidentals from up a
    // tone to down a tone, the chord name and the search mode
    SpeedButton *sbC = nullptr, *sbD = nullptr, *sbE = nullptr, *sbF = nullptr, *sbG = nullptr,
                *sbA = nullptr, *sbH = nullptr, *sbB = nullptr;
    SpeedButton *sbAdd = nullptr, *sbAd = nullptr, *sbAbk = nullptr, *sbAb = nullptr, *sbAdb = nullptr;
    CheckBox *cbShowB = nullptr;
    QLabel *Label1 = nullptr;
    ComboList *cmbNames = nullptr;
    CheckBox *cbShortNames = nullptr;
    QPushButton *btPrev = nullptr;
    QPushButton *btNext = nullptr;
    RadioGroup *rgChoice = nullptr;
    // ---- the window's menu items
    MenuItem *miExit = nullptr;
    MenuItem *miCopy = nullptr;
    MenuItem *miDef = nullptr;
    MenuItem *miPlayer = nullptr;
    MenuItem *miHelp2 = nullptr;

    [[nodiscard]] std::array<SpeedButton *, 8> noteButtons() const { return {sbC, sbD, sbE, sbF, sbG, sbA, sbH, sbB}; }
    [[nodiscard]] std::array<SpeedButton *, 5> accidentalButtons() const { return {sbAdd, sbAd, sbAbk, sbAb, sbAdb}; }
};
