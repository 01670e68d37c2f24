/*
 * Lets the user build a fret shape on the board, see the names a ChordNamer gives it, and move the
 * chord browser to a chosen name. Turning the menu item on seeds m_frets, each board click toggles
 * a cell of m_frets, and each change runs redraw, which names the shape, paints its marks and
 * refills the list. Choosing a row moves the browser and the identify panel's controls to that
 * chord and turns naming off. Every handler but miNameClick first checks active(), so board clicks
 * and list rows do nothing while the item is unchecked or player mode is on.
 */
#include "namingpart.h"

#include "boardpanel.h"
#include "chordbrowser.h"
#include "chordpipeline.h"
#include "controls.h"
#include "guitar.h"
#include "maincontrols.h"
#include "marksgrid.h"
#include "namelist.h"
#include "windowhost.h"

#include <QDir>
#include <QListWidget>
#include <QMenu>

NamingPart::NamingPart(QWidget *window, WindowHost &host, chords::ChordBrowser &browser, MainControls &ui)
    : m_window(window), m_host(host), m_browser(browser), m_ui(ui)
{
    // While naming, a panel of its own covers the identify panel's controls.
    // The list starts below the row of the mirror button (which stays above
    // the panels) and leaves the right-hand strip to "Слушать".
    m_panel = new QWidget(ui.pnlDef);
    m_panel->setGeometry(0, 0, 665, 202);
    m_panel->setAutoFillBackground(true);
    lbNames = new QListWidget(m_panel);
    lbNames->setGeometry(0, ListTop, ListWidth, 202 - ListTop);
    lbNames->setAccessibleName(QStringLiteral("Названия аккорда"));
    m_panel->hide();
    connect(lbNames, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int row = lbNames->row(item);
        m_host.guarded([this, row] { nameChosen(row); });
    });
    // The board's clicks reach this part at all times; nameCellClick ignores them unless naming is
    // active.
    connect(ui.pnlGriff, &BoardPanel::cellClicked, this, [this](int s, int c) {
        m_host.guarded([this, s, c] { nameCellClick(s, c); });
    });
}

NamingPart::~NamingPart() = default;

void NamingPart::addMenuItems(QMenu *view)
{
    view->addSeparator();
    miName = new MenuItem(m_window, QStringLiteral("Назвать аккорд"));
    miName->setCheckable(true);
    miName->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    miName->OnClick = [this] { miNameClick(); };
    view->addAction(miName);
}

bool NamingPart::active() const
{
    // miName stays null until addMenuItems has run, so naming counts as off before then.
    return miName && miName->isChecked() && !m_host.playerMode();
}

std::optional<chords::ShapeFrets> NamingPart::shownShape() const
{
    if (!active())
        return std::nullopt;
    const MarksGrid &marks = m_host.marks();
    chords::ShapeFrets frets{};
    // The shape is read back from the board's marks, not from m_frets: a cross in column 0 mutes
    // the string (-1), otherwise it is open (0), and a Black mark further right sets the fret, the
    // rightmost one winning. For example, a cross on string 6 gives -1, and Black marks at columns
    // 2 and 3 of string 5 give 3.
    for (int s = 1; s <= 6; ++s) {
        const Mark m = marks.at(s, 0);
        frets[static_cast<std::size_t>(s - 1)] = m == Mark::Cross ? -1 : 0;
        for (int c = 1; c < MarksGrid::Columns; ++c) {
            if (marks.at(s, c) == Mark::Black)
                frets[static_cast<std::size_t>(s - 1)] = c;
        }
    }
    return frets;
}

void NamingPart::miNameClick()
{
    // Unchecking hides the list and has the host draw the browser's chord again in place of the
    // shape's marks.
    if (!miName->isChecked()) {
        m_panel->hide();
        m_host.redrawChord();
        return;
    }
    if (m_host.playerMode())
        m_host.enterIdentifyMode(); // naming belongs to the dictionary
    // The two name lists are read on the first turn-on only; the namer is then kept for the rest
    // of the run.
    if (!m_namer) {
        const QDir home(m_host.startFolder());
        m_namer = std::make_unique<chords::ChordNamer>(loadNameList(home.filePath(QStringLiteral("cnamshrt.crd"))),
                                                       loadNameList(home.filePath(QStringLiteral("cnamlong.crd"))));
    }
    // An empty board starts the shape as six muted strings; otherwise it starts as the browser's
    // current variant, its frets worked out with the capo.
    if (m_host.marks().isEmpty())
        m_frets = {-1, -1, -1, -1, -1, -1};
    else
        m_frets = chords::variantFrets(m_browser.curVariant(), m_browser.cap());
    m_panel->show();
    m_panel->raise();
    redraw();
}

void NamingPart::nameCellClick(int string, int column)
{
    if (!active())
        return;
    chords::toggleShapeCell(m_frets, string, column);
    redraw();
}

void NamingPart::redraw()
{
    if (!active() || !m_namer)
        return;
    // Only the first name decides whether the marks are drawn with the root in the bass.
    m_names = m_namer->name(m_frets, m_browser.cap());
    const bool rootInBass = !m_names.empty() && m_names.front().kind == chords::ChordName::Kind::RootInBass;
    m_ui.pnlGriff->showMarks(chords::shapeMarks(m_frets, rootInBass));
    m_ui.pnlGriff->spokenTextChanged();
    lbNames->clear();
    if (m_names.empty()) {
        // The placeholder row is enabled but not selectable, and nameChosen would reject it
        // anyway, because m_names is empty.
        auto *item = new QListWidgetItem(QStringLiteral("аккорд не найден"), lbNames);
        item->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const chords::ChordName &name : m_names) {
        // The middle text follows the short-names box, so with the box ticked the short name
        // appears twice in a row.
        const QString shortText = m_ui.cbShortNames->isChecked() ? name.programShort : name.programLong;
        new QListWidgetItem(QStringLiteral("%1 — %2   [%3]").arg(name.programShort, shortText, name.english), lbNames);
    }
    lbNames->setCurrentRow(0);
}

void NamingPart::nameChosen(int row)
{
    if (!active() || row < 0 || row >= static_cast<int>(m_names.size()))
        return;
    const chords::ChordName name = m_names[static_cast<std::size_t>(row)];
    const chords::ShapeFrets frets = m_frets;
    const chords::ProgramNote note = chords::programNote(name.root);

    // The slot whose fingering is the shape, among the ordered slots of the
    // chord moved to the root: the browser loads them on slot 1 first.
    m_browser.choose(ChordChoice{note.semitones, note.accidental, guitar::typeRecord(name.type), 1});
    (void)m_browser.refresh();
    // Slot 1 stays chosen when no present variant has exactly the shape's frets under the current
    // capo.
    int slot = 1;
    for (int i = 1; i <= guitar::SlotCount; ++i) {
        const ChordVariant &v = m_browser.variants()[static_cast<std::size_t>(i - 1)];
        if (v.present && chords::variantFrets(v, m_browser.cap()) == frets) {
            slot = i;
            break;
        }
    }

    // The dictionary's controls follow, as if the user had chosen them.
    MainControls &ui = m_ui;
    // A root spelled B needs the B checkbox ticked before its button can match.
    if (note.letter == 'B' && !ui.cbShowB->isChecked())
        ui.cbShowB->assignChecked(true);
    // Buttons are matched by Tag against the root's semitone and accidental values.
    for (SpeedButton *b : ui.noteButtons()) {
        if (b->Tag == note.semitones)
            b->assignDown(true);
    }
    for (SpeedButton *b : ui.accidentalButtons()) {
        if (b->Tag == note.accidental)
            b->assignDown(true);
    }
    // The combo's index counts from 0 while name types count from 1.
    ui.cmbNames->assignIndex(name.type - 1);
    m_browser.chooseSlot(slot);

    // Naming is turned off before the host redraws, so redraw returns early and the browser's
    // chord is drawn rather than the shape.
    miName->setChecked(false);
    m_panel->hide();
    m_host.redrawChord();
}
