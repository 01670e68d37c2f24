/*
 * The main window. It builds the interface and runs handlers through guarded, which turns
 * exceptions into messages. It holds the chord browser, and showResult passes the browser's
 * results to the board panel, the find part and the naming part. The menu switches between the
 * identify panel and the player panel. The orientation and capo state (leftRight, topDown,
 * mirrorCapo) feed the board drawing and the browser's capo. Closing and the end of a session
 * change how errors are shown: while closing, repeated messages are dropped, and at the end of a
 * session they become warnings instead of boxes.
 */
#include "tfmmain.h"

#include "apperror.h"
#include "boardgeometry.h"
#include "boardpanel.h"
#include "chordfinder.h"
#include "chordtext.h"
#include "controls.h"
#include "dialogs.h"
#include "findpart.h"
#include "guitar.h"
#include "hearpart.h"
#include "listenpart.h"
#include "namingpart.h"
#include "playerpart.h"
#include "practicepart.h"
#include "songspart.h"
#include "tunerpart.h"
#include "wordspart.h"
#include "images.h"
#include "marksgrid.h"
#include "namelist.h"
#include "tfmhelp.h"
#include "timer.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTime>

#include <cstdio>
#include <type_traits>

TfmMain::TfmMain(Dialogs &dialogs, TimerFactory &timers, SoundCompanion &sound, QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_timers(timers), m_sound(sound)
{
    // Milliseconds since midnight; rgChoiceClick uses this as the seed for random search.
    timeOfDayMs = [] { return QTime::currentTime().msecsSinceStartOfDay(); };
    // Handlers run through EventEntry go through this window's guarded; the destructor clears the
    // runner because the lambda captures this.
    EventEntry::setRunner([this](const std::function<void()> &handler) { guarded(handler); });
    buildWindow();
    attachSettings();
    guarded([this] { FormCreate(); });
    // The help window is made when it is first asked for: one never opened
    // would keep nothing and save nothing, and the start-up need not wait for it.
}

TfmMain::~TfmMain()
{
    // The help window goes first, so that its store saves before the main
    // window's.
    fmHelp = nullptr;
    // fmHelp is cleared before the window is destroyed, so nothing can reach the deleted help
    // window through it.
    m_helpWindow.reset();
    FS1->windowDestroying();
    EventEntry::setRunner(nullptr); // the guard points at this window
}

const MarksGrid &TfmMain::marks() const
{
    return ui.pnlGriff->marks();
}

SequencePlayer &TfmMain::player() const
{
    return m_player->player();
}

// ================================================================== window events

void TfmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // A show started by the program rather than by the window system clears the closing state, so
    // a window shown again after a close reports every message once more.
    if (!e->spontaneous()) {
        m_closing = false;
        m_saidWhileClosing.clear();
    }
    // settingsOnShow runs only at the first show started by the program.
    if (e->spontaneous() || m_shownOnce)
        return;
    m_shownOnce = true;
    settingsOnShow();
}

void TfmMain::closeEvent(QCloseEvent *e)
{
    m_closing = true;
    // At the end of the session sessionEnd has saved, and nothing may ask.
    if (!m_sessionEnding) {
        FS1->windowCloseQuery();
        guarded([this] { FormClose(); });
    }
    // The close is always accepted, whatever the close handlers have reported.
    e->accept();
}

// ================================================================== errors

void TfmMain::showError(const QString &message)
{
    QString text = message;
    // A message ending in a letter or digit gets a full stop: "Cannot open x" becomes "Cannot open
    // x.". One ending in '.', '!' or ')' keeps its ending, since those sort at or below '.'.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    // A close tries each save once more as the windows go (the help
    // window's, the main window's if its close failed): what the close has
    // said already is not said again.
    if (m_closing) {
        // The comparison comes after the full stop is added, so "X" and "X." count as the same
        // message.
        if (m_saidWhileClosing.contains(text))
            return;
        m_saidWhileClosing.append(text);
    }
    // At the end of the session nobody is there to answer a box, and a box
    // would hold up the log-out: the message goes to the error output.
    if (m_sessionEnding) {
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    m_dialogs.error(text);
}

void TfmMain::guarded(const std::function<void()> &handler)
{
    // AppError gives its message, other standard exceptions give what() read as local 8-bit text,
    // and anything else gives a fixed text; nothing is thrown out to Qt's event loop.
    try {
        handler();
    } catch (const AppError &e) {
        showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
}

// ================================================================== start-up

void TfmMain::FormCreate()
{
    // The names list is filled first, so that the index assigned next and the browser's chord 0
    // have a list to point into.
    cbShortNamesClick();
    ui.cmbNames->assignIndex(0);
    m_browser.bindShapeFile(QStringLiteral("01.crd"));
    m_browser.chooseChord(0);
    m_browser.chooseSlot(1);
    // The settings file sp.ini is placed in whatever the current directory is when the window is
    // created.
    homeDir = QDir::currentPath();
    FS1->setIniFileName(homeDir + QStringLiteral("/sp.ini"));
    DrawBoard();
}

// ================================================================== modes

void TfmMain::miExitClick()
{
    close();
}

void TfmMain::miDefClick()
{
    ui.miDef->assignChecked(true);
    setClientHeight(ClientHeightIdentify);
    ui.pnlDef->show();
    ui.pnPlayer->hide();
    m_player->miOpen->setVisible(false);
    m_practice->showMenu(false);
    RefreshChord();
}

void TfmMain::miPlayerClick()
{
    ui.miPlayer->assignChecked(true);
    // The player's height grows by the height of the words panel.
    setClientHeight(ClientHeightPlayer + m_words->panelHeight());
    // The search choice goes back to item 0 and is applied before the panels switch.
    ui.rgChoice->assignIndex(0);
    rgChoiceClick();
    ui.pnlDef->hide();
    ui.pnPlayer->show();
    m_player->miOpen->setVisible(true);
    m_practice->showMenu(true);
    m_player->enter(*FS1, m_firstShowing);
}

bool TfmMain::playerMode() const
{
    return ui.miPlayer->isChecked();
}

void TfmMain::FormClose()
{
    m_player->windowClosing();
}

void TfmMain::sbHelpClick()
{
    if (!fmHelp) {
        // Hidden until shown; it takes its settings file from FS1.
        m_helpWindow = std::make_unique<TfmHelp>(this, [this](const QString &message) { showError(message); });
        // fmHelp is set before FormCreate runs. If FormCreate fails, guarded reports the error,
        // the window still exists, and later clicks only show it.
        fmHelp = m_helpWindow.get();
        guarded([this] { fmHelp->FormCreate(FS1->IniFileName()); });
    }
    fmHelp->showHelp();
}

void TfmMain::miCopyClick()
{
    if (marks().isEmpty())
        return; // nothing shown, nothing to copy
    const QString shortName = shownShortName();
    const chords::ChordBrowser &b = m_browser;
    const auto fingering = chords::fingering(b.curVariant(), b.cap());
    // The clipboard gets the plain line followed by the ChordPro line as text, and the ChordPro
    // line alone under text/x-chordpro as UTF-8.
    if (b.showsBuilt()) {
        // A built chord is named as it was written.
        const QString plain = chords::plainChordText(b.builtName(), fingering, b.cap());
        const QString chordPro = chords::chordProText(b.builtName(), fingering, b.cap());
        auto *data = new QMimeData;
        data->setText(plain + QLatin1Char('\n') + chordPro + QLatin1Char('\n'));
        data->setData(QStringLiteral("text/x-chordpro"), (chordPro + QLatin1Char('\n')).toUtf8());
        // setMimeData hands the QMimeData to the clipboard, which owns it from then on.
        QGuiApplication::clipboard()->setMimeData(data);
        return;
    }
    const QString plain = chords::plainChordText(
        chords::rootName(b.shift1(), b.shift2()) + chords::chordSuffix(shortName), fingering, b.cap());
    const QString chordPro =
        chords::chordProText(chords::chordSymbol(b.shift1(), b.shift2(), shortName), fingering, b.cap());
    auto *data = new QMimeData;
    data->setText(plain + QLatin1Char('\n') + chordPro + QLatin1Char('\n'));
    data->setData(QStringLiteral("text/x-chordpro"), (chordPro + QLatin1Char('\n')).toUtf8());
    QGuiApplication::clipboard()->setMimeData(data);
}

// ================================================================== identify panel

void TfmMain::sbCClick(SpeedButton *sender)
{
    m_browser.chooseNote(sender->Tag);
    rgChoiceClick();
}

void TfmMain::sbAbkClick(SpeedButton *sender)
{
    m_browser.chooseAccidental(sender->Tag);
    rgChoiceClick();
}

void TfmMain::cmbNamesChange()
{
    m_browser.chooseChord(ui.cmbNames->itemIndex());
    rgChoiceClick();
}

void TfmMain::cbShowBClick()
{
    if (ui.cbShowB->isChecked()) {
        ui.sbB->show();
    } else {
        ui.sbB->hide();
        // Hiding B while it is pressed moves the choice to H, so the browser does not keep a note
        // whose button is hidden.
        if (ui.sbB->isDownState()) {
            ui.sbH->assignDown(true);
            m_browser.chooseNote(ui.sbH->Tag);
        }
    }
    RefreshChord();
}

void TfmMain::cbShortNamesClick()
{
    const int selected = ui.cmbNames->itemIndex();
    const QStringList names = loadNameList(ui.cbShortNames->isChecked() ? QStringLiteral("cnamshrt.crd")
                                                                      : QStringLiteral("cnamlong.crd"));
    ui.cmbNames->replaceItems(names);
    // The same index is assigned again after the swap, so the chosen line carries over between the
    // short and long lists.
    ui.cmbNames->assignIndex(selected);
}

void TfmMain::btNextClick()
{
    showResult(m_browser.next());
}

void TfmMain::btPrevClick()
{
    showResult(m_browser.previous());
}

void TfmMain::rgChoiceClick()
{
    const auto mode = static_cast<chords::SearchMode>(ui.rgChoice->itemIndex());
    // Random mode gets the time of day as its seed; every other mode gets 0.
    m_browser.applySearchMode(mode, mode == chords::SearchMode::Random ? timeOfDayMs() : 0);
    RefreshChord();
}

// ================================================================== chord pipeline

void TfmMain::showResult(const chords::RefreshResult &result)
{
    ui.pnlGriff->showMarks(result.marks);
    ui.pnlGriff->spokenTextChanged();
    if (result.missingChord) {
        // The board is already empty while the box is open.
        m_dialogs.message(result.message);
        // After the missing-chord message, the names list is set back to the index that the result
        // gives.
        ui.cmbNames->assignIndex(result.nameIndex);
    }
    m_find->chordShown();
    m_naming->redraw();
}

QString TfmMain::shownChordName() const
{
    const int k = m_browser.chordLine();
    // A line out of range, such as −1, gives an empty name.
    return k >= 0 && k < ui.cmbNames->count() ? ui.cmbNames->itemText(k) : QString();
}

QString TfmMain::shownShortName() const
{
    if (ui.cbShortNames->isChecked())
        return shownChordName();
    // The short list is loaded once and kept. If loading fails, an empty list is kept instead, so
    // the load is not tried again.
    if (!m_shortNames) {
        try {
            m_shortNames = loadNameList(QStringLiteral("cnamshrt.crd"));
        } catch (const AppError &) {
            m_shortNames = QStringList(); // without the short list the root alone names the chord
        }
    }
    const int k = m_browser.chordLine();
    return k >= 0 && k < m_shortNames->size() ? m_shortNames->at(k) : QString();
}

QString TfmMain::boardName() const
{
    const chords::ChordBrowser &b = m_browser;
    if (b.showsBuilt())
        return chords::boardName(b.builtName(), chords::builtCaption(), b.locchordN(), b.presentCount(), b.cap(),
                                 marks());
    return chords::boardName(chords::rootName(b.shift1(), b.shift2()), shownChordName(), b.locchordN(),
                             b.presentCount(), b.cap(), marks());
}

QString TfmMain::boardDescription() const
{
    return chords::boardDescription(m_browser.curVariant(), m_browser.cap(), marks(), topDown != 0);
}

void TfmMain::RefreshChord()
{
    showResult(m_browser.refresh());
}

void TfmMain::showChord(const ChordChoice &choice)
{
    showResult(m_browser.show(choice));
}

void TfmMain::pressRootButtons(char letter, int accidental)
{
    // Pressing B needs its button shown, so cbShowB is checked first.
    if (letter == 'B' && !ui.cbShowB->isChecked())
        ui.cbShowB->assignChecked(true);
    for (SpeedButton *b : ui.noteButtons()) {
        // Note buttons are matched by the letter on their caption, and accidental buttons by their
        // Tag.
        if (b->text() == QLatin1Char(letter))
            b->assignDown(true);
    }
    for (SpeedButton *b : ui.accidentalButtons()) {
        if (b->Tag == accidental)
            b->assignDown(true);
    }
}

void TfmMain::chooseChord(char letter, int accidental, int line)
{
    pressRootButtons(letter, accidental);
    ui.cmbNames->assignIndex(line);
    // A letter with no semitone value falls back to note 0.
    m_browser.chooseNote(guitar::semitonesOf(letter).value_or(0));
    m_browser.chooseAccidental(accidental);
    m_browser.chooseChord(line);
    rgChoiceClick();
}

void TfmMain::showBuiltChord(const chords::BuiltChord &chord)
{
    pressRootButtons(guitar::letterOf(chord.shift1), chord.shift2);
    showResult(m_browser.showBuilt(chord));
}

void TfmMain::showSequenceChord(const ChordLine &chord)
{
    m_browser.choose(ChordChoice{chord.note, chord.accidental, chord.firstRecord, chord.variant});
    // choose only sets the browser's choice; the board is redrawn only when chord.draw asks for
    // it.
    if (chord.draw)
        RefreshChord();
}

// ================================================================== board

void TfmMain::DrawBoard()
{
    ui.pnlGriff->drawBoard(leftRight != 0, topDown != 0);
}

void TfmMain::ClearMarks()
{
    ui.pnlGriff->clearMarks();
}

// ================================================================== orientation and capo

void TfmMain::FormShow()
{
    sbTopDownClick();
    if (ui.miPlayer->isChecked())
        ClearMarks();
}

void TfmMain::sbLeftRightClick()
{
    mirrorCapo = true;
    sbTopDownClick();
}

void TfmMain::sbTopDownClick()
{
    ApplyOrientation();
    RefreshChord();
}

void TfmMain::ApplyOrientation()
{
    // Clears mirrorCapo however ApplyOrientation ends, including by an exception, so the capo is
    // mirrored only on the call that sbLeftRightClick started.
    struct ResetMirror {
        bool &flag;
        ~ResetMirror() { flag = false; }
    } reset{mirrorCapo};

    leftRight = ui.sbLeftRight->isDownState() ? 1 : 0;
    if (mirrorCapo)
        ui.rgCap->assignIndex(7 - ui.rgCap->itemIndex());
    topDown = ui.sbTopDown->isDownState() ? 1 : 0;
    DrawBoard();
    // The capo group moves to the other side of the board when the board is flipped left to right.
    ui.rgCap->move(leftRight == 0 ? 32 : 364, 19);
    PlaceCapo();
}

void TfmMain::rgCapClick()
{
    PlaceCapo();
    // Unlike showCapoItem, a click also runs the search again, so the chord is worked out anew for
    // the new capo.
    rgChoiceClick();
}

void TfmMain::showCapoItem(int item)
{
    ui.rgCap->assignIndex(item);
    PlaceCapo();
}

void TfmMain::PlaceCapo()
{
    // capoFret turns the item into a fret for the current orientation; the browser and the board
    // panel both read the browser's cap.
    m_browser.setCapo(chords::capoFret(ui.rgCap->itemIndex(), leftRight != 0));
    ui.pnlGriff->showCapo(m_browser.cap(), leftRight != 0);
}
