// Naming a chord in the main window ("Вид → Назвать аккорд"):
//
//   turned on  → the shape starts as the variant shown (all strings muted
//                when nothing is shown); the list lies over the identify
//                panel's controls
//   board click (BoardPanel::cellClicked, string and column)
//              → chords::toggleShapeCell → namingRedraw:
//                chords::ChordNamer names the shape (capo applied), best first;
//                chords::shapeMarks draws it as a chord is drawn; the list
//                shows "<program's short name> — <long name>  [English]", or
//                "аккорд не найден"
//   a name chosen (Enter or a double click)
//              → the chord browser shows that root and type, on the slot whose
//                fingering is the shape when the library has one; naming ends
//   a chord shown (showResult: a capo or a mirror while naming) → namingRedraw
//                puts the shape's marks back over the chord drawn
//
// The names come from the name lists in the start-up folder, read once.

#include "tfmmain.h"

#include "boardpanel.h"
#include "chordnamer.h"
#include "chordpipeline.h"
#include "controls.h"
#include "guitar.h"
#include "namelist.h"

#include <QDir>
#include <QListWidget>

struct NamingPart {
    chords::ShapeFrets frets{-1, -1, -1, -1, -1, -1};
    std::unique_ptr<chords::ChordNamer> namer;
    std::vector<chords::ChordName> names;
};

bool TfmMain::namingActive() const
{
    return miName && miName->isChecked() && !miPlayer->isChecked();
}

void TfmMain::miNameClick()
{
    if (!miName->isChecked()) {
        lbNames->hide();
        RefreshChord();
        return;
    }
    if (miPlayer->isChecked())
        miDefClick(); // naming belongs to the dictionary
    if (!namingPart)
        namingPart = std::make_shared<NamingPart>();
    NamingPart &n = *namingPart;
    if (!n.namer) {
        const QDir home(homeDir);
        n.namer = std::make_unique<chords::ChordNamer>(
            loadNameList(home.filePath(QStringLiteral("cnamshrt.crd"))),
            loadNameList(home.filePath(QStringLiteral("cnamlong.crd"))));
    }
    if (marks().isEmpty())
        n.frets = {-1, -1, -1, -1, -1, -1};
    else
        n.frets = chords::variantFrets(m_browser.curVariant(), m_browser.cap());
    lbNames->show();
    lbNames->raise();
    namingRedraw();
}

void TfmMain::nameCellClick(int string, int column)
{
    if (!namingActive())
        return;
    chords::toggleShapeCell(namingPart->frets, string, column);
    namingRedraw();
}

void TfmMain::namingRedraw()
{
    if (!namingActive() || !namingPart)
        return;
    NamingPart &n = *namingPart;
    n.names = n.namer->name(n.frets, m_browser.cap());
    const bool rootInBass = !n.names.empty() && n.names.front().kind == chords::ChordName::Kind::RootInBass;
    pnlGriff->showMarks(chords::shapeMarks(n.frets, rootInBass));
    pnlGriff->spokenTextChanged();
    lbNames->clear();
    if (n.names.empty()) {
        auto *item = new QListWidgetItem(QStringLiteral("аккорд не найден"), lbNames);
        item->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const chords::ChordName &name : n.names) {
        const QString shortText = cbShortNames->isChecked() ? name.programShort : name.programLong;
        new QListWidgetItem(QStringLiteral("%1 — %2   [%3]").arg(name.programShort, shortText, name.english), lbNames);
    }
    lbNames->setCurrentRow(0);
}

void TfmMain::nameChosen(int row)
{
    if (!namingActive() || row < 0 || row >= static_cast<int>(namingPart->names.size()))
        return;
    const chords::ChordName name = namingPart->names[static_cast<std::size_t>(row)];
    const chords::ShapeFrets frets = namingPart->frets;
    const chords::ProgramNote note = chords::programNote(name.root);

    // The slot whose fingering is the shape, among the ordered slots of the
    // chord moved to the root: the browser loads them on slot 1 first.
    m_browser.choose(ChordChoice{note.semitones, note.accidental, guitar::typeRecord(name.type), 1});
    (void)m_browser.refresh();
    int slot = 1;
    for (int i = 1; i <= guitar::SlotCount; ++i) {
        const ChordVariant &v = m_browser.variants()[static_cast<std::size_t>(i - 1)];
        if (v.present && chords::variantFrets(v, m_browser.cap()) == frets) {
            slot = i;
            break;
        }
    }

    // The dictionary's controls follow, as if the user had chosen them.
    if (note.letter == 'B' && !cbShowB->isChecked())
        cbShowB->assignChecked(true);
    for (SpeedButton *b : {sbC, sbD, sbE, sbF, sbG, sbA, sbH, sbB}) {
        if (b->Tag == note.semitones)
            b->assignDown(true);
    }
    for (SpeedButton *b : {sbAdd, sbAd, sbAbk, sbAb, sbAdb}) {
        if (b->Tag == note.accidental)
            b->assignDown(true);
    }
    cmbNames->assignIndex(name.type - 1);
    m_browser.chooseSlot(slot);

    miName->setChecked(false);
    lbNames->hide();
    RefreshChord();
}
