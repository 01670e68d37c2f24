// The main window's controls, its parts and its menu, built once.
#include "tfmmain.h"

#include "boardpanel.h"
#include "controls.h"
#include "findpart.h"
#include "guitar.h"
#include "hearpart.h"
#include "images.h"
#include "listenpart.h"
#include "namingpart.h"
#include "playerpart.h"
#include "practicepart.h"
#include "songspart.h"

#include "pulsesource.h"
#include "tunerpart.h"
#include "wordspart.h"

#include "apperror.h"
#include "chordtext.h"
#include "namelist.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include <type_traits>

void TfmMain::buildWindow()
{
    setWindowTitle(QStringLiteral("Вирсалон"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    buildBoard(client);
    buildIdentifyPanel();
    buildParts(client);
    buildMenu();
    // The parts add widgets to the client after pnl01 was made, and the later ones stack above it.
    // Raising it keeps the mirror button visible where its 28×28 square overlaps pnlDef and
    // pnPlayer.
    ui.pnl01->raise();

    // Puts the mirror button's panel right after the capo selector in the tab order, whatever
    // order the widgets were made in.
    setTabOrder(ui.rgCap, ui.pnl01);
    // The window opens in identify mode, the mode whose menu item buildMenu checks.
    setClientHeight(ClientHeightIdentify);
    // connectHandlers reads ui.miExit, ui.miDef and the other menu items, so it can only run after
    // buildMenu has made them.
    connectHandlers();
    // Runs last so that it reaches the widgets every part has added.
    nameControls();
}

// Makes the widgets that the later steps use as parents: pnlDef for the identify panel and
// FindPart, and pnPlayer for the player, words and practice parts.
void TfmMain::buildBoard(QWidget *client)
{
    ui.sbHelp = new SpeedButton(client, 0, false);
    ui.sbHelp->setGeometry(640, 32, 33, 33);
    ui.sbHelp->setFixedSize(33, 33);
    ui.sbHelp->setIcon(QIcon(QPixmap::fromImage(loadImage(helpImagePath()))));
    ui.sbHelp->setIconSize(QSize(25, 25));
    ui.sbHelp->setToolTip(QStringLiteral("Справка"));

    ui.sbTopDown = new SpeedButton(client, 5, true);
    ui.sbTopDown->move(632, 131);
    ui.sbTopDown->setGlyphStrip(QPixmap::fromImage(loadImage(topDownGlyphPath())));
    ui.sbTopDown->setToolTip(QStringLiteral("Поворот грифа\nпо вертикали"));

    ui.pnlGriff = new BoardPanel(client);
    ui.pnlGriff->move(24, 51);
    // The board's spoken name and description are computed each time they are asked for, so they
    // follow the chord that is on the board at that moment.
    ui.pnlGriff->setSpokenText([this] { return boardName(); }, [this] { return boardDescription(); });

    // The capo selector gets eight items, all with empty captions. Its index is set before
    // connectHandlers installs rgCapClick as its OnClick.
    ui.rgCap = new RadioGroup(client, QStringLiteral("Постановка каподастра"), QStringList(8, QString()), 8);
    ui.rgCap->setGeometry(32, 19, 273, 32);
    ui.rgCap->assignIndex(0);

    ui.pnlDef = new QWidget(client);
    // pnlDef and pnPlayer take the same rectangle, so the identify panel and the player panel lie
    // over one another.
    ui.pnlDef->setGeometry(8, 248, 665, 202);
    ui.pnPlayer = new QWidget(client);
    ui.pnPlayer->setGeometry(8, 248, 665, 202);

    ui.pnl01 = new QWidget(client);
    ui.pnl01->setGeometry(304, 248, 28, 28);
    ui.sbLeftRight = new SpeedButton(ui.pnl01, 4, true);
    ui.sbLeftRight->move(0, 0);
    ui.sbLeftRight->setGlyphStrip(QPixmap::fromImage(loadImage(leftRightGlyphPath())));
    ui.sbLeftRight->setToolTip(QStringLiteral("Поворот грифа\nпо горизонтали"));
}

// PlayerPart is made first because most of the later parts take it by reference.
void TfmMain::buildParts(QWidget *client)
{
    // The order the parts are made in is the order their controls take the focus in.
    m_player = std::make_unique<PlayerPart>(ui.pnPlayer, this, *this, m_dialogs, m_timers, m_sound);
    m_hear = std::make_unique<HearPart>(client, this, *this, m_browser, *m_player);
    m_naming = std::make_unique<NamingPart>(this, *this, m_browser, ui);
    m_songs = std::make_unique<SongsPart>(this, *this, m_dialogs, m_timers, m_sound, *m_player);
    m_listen = std::make_unique<ListenPart>(this, *this, m_dialogs, *m_player);
    m_words = std::make_unique<WordsPart>(WordsPart::Services{
        ui.pnPlayer, this, this, &m_dialogs, m_player.get(), [this]() -> FormStorage & { return *FS1; },
        [this] { return ui.pnlGriff->grab(); },
        [this] {
            // With no marks on the board the words part gets an empty name. Otherwise it gets the
            // root from the browser's two shifts plus the suffix of the shown short name.
            if (marks().isEmpty())
                return QString();
            return chords::rootName(m_browser.shift1(), m_browser.shift2()) + chords::chordSuffix(shownShortName());
        },
        [this] {
            // The window grows by the words panel's height only in player mode; the identify
            // height is left alone.
            if (playerMode())
                setClientHeight(ClientHeightPlayer + m_words->panelHeight());
        },
        [this](const QString &written, int chord) {
            // m_practice is made after WordsPart, so until it exists the written chord text is
            // passed through unchanged.
            return m_practice ? m_practice->playedChordText(written, chord) : written;
        }});
    // These player hooks can only be set once m_words exists.
    m_player->sequenceOpened = [this] { m_words->sequenceOpened(); };
    m_player->sequenceRewound = [this] { m_words->sequenceRewound(); };
    m_practice = std::make_unique<PracticePart>(ui.pnPlayer, this, *this, m_dialogs, *m_player, m_sound,
                                                [this]() -> FormStorage & { return *FS1; });
    // The words show the chords in the key they are played in.
    m_practice->keyMoved = [this] { m_words->keyMoved(); };

    // What the parts hear of one another goes through here.
    m_hear->shapeBeingNamed = [this] { return m_naming->shownShape(); };
    m_songs->snapPresses = [this](TapRecorder &recorder) { m_listen->snapTapPresses(recorder); };
}

// Gives each note button an accessible name of the form "Нота C". The chord list takes the caption
// of its label, which also becomes the label's buddy.
void TfmMain::nameControls()
{
    for (auto *b : ui.noteButtons())
        b->setAccessibleName(QStringLiteral("Нота ") + b->text());
    ui.cmbNames->setAccessibleName(ui.Label1->text());
    ui.Label1->setBuddy(ui.cmbNames);
    // The rest are named by their hints, on one line.
    for (auto *w : findChildren<QWidget *>()) {
        if (w->accessibleName().isEmpty() && !w->toolTip().isEmpty())
            w->setAccessibleName(w->toolTip().simplified());
    }
}

// The menus appear in the order they are added: Файл, Правка, Вид, the practice menu, then "?".
// The player, songs and listen parts each put their items into Файл in that order.
void TfmMain::buildMenu()
{
    auto *file = menuBar()->addMenu(QStringLiteral("Файл"));
    m_player->addMenuItems(file);
    m_songs->addMenuItems(file);
    m_listen->addMenuItems(file);
    file->addSeparator();
    ui.miExit = new MenuItem(this, QStringLiteral("Выход"));
    ui.miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    file->addAction(ui.miExit);

    auto *edit = menuBar()->addMenu(QStringLiteral("Правка"));
    ui.miCopy = new MenuItem(this, QStringLiteral("Копировать аккорд"));
    ui.miCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    edit->addAction(ui.miCopy);
    // FindPart is made here, not in buildParts, because its items go into the Правка menu. Its
    // parent is the identify panel.
    m_find = std::make_unique<FindPart>(ui.pnlDef, *this, m_browser);
    m_find->addMenuItems(edit);

    auto *view = menuBar()->addMenu(QStringLiteral("Вид"));
    ui.miDef = new MenuItem(this, QStringLiteral("Вирсалон"), 1);
    ui.miDef->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    ui.miPlayer = new MenuItem(this, QStringLiteral("Проигрыватель"), 1);
    ui.miPlayer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    view->addAction(ui.miDef);
    view->addAction(ui.miPlayer);
    // Shown as radio items; MenuItem itself keeps one of them checked.
    auto *modes = new QActionGroup(this);
    // ExclusiveOptional lets the group have neither item checked.
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    modes->addAction(ui.miDef);
    modes->addAction(ui.miPlayer);
    ui.miDef->assignChecked(true);
    m_naming->addMenuItems(view);
    m_hear->addMenuItems(view);
    m_words->addMenuItems(view);
    // The tuner reports its errors through guarded and redraws the board through RefreshChord. It
    // takes ownership of its PulseSource.
    m_tuner = std::make_unique<TunerPart>(
        TunerPart::Services{centralWidget(), view, ui.pnlGriff, &m_timers, [this]() -> FormStorage & { return *FS1; },
                            [this](const std::function<void()> &h) { guarded(h); }, [this] { RefreshChord(); }},
        std::make_unique<tuner::PulseSource>());
    // Switches naming off by triggering its menu item and makes the tuner inactive; a part that is
    // not active is left untouched.
    m_find->uncover = [this] {
        if (m_naming->active())
            m_naming->miName->trigger();
        if (m_tuner->active())
            m_tuner->setActive(false);
    };

    m_practice->addMenu(menuBar());
    auto *help = menuBar()->addMenu(QStringLiteral("?"));
    ui.miHelp2 = new MenuItem(this, QStringLiteral("Помощь"));
    help->addAction(ui.miHelp2);
}

// Each button's Tag holds the number from its table row: semitones for a note, the step for an
// accidental.
void TfmMain::buildIdentifyPanel()
{
    // The buttons in the order of the note table: C D E F G A H B.
    SpeedButton **const noteButtons[] = {&ui.sbC, &ui.sbD, &ui.sbE, &ui.sbF, &ui.sbG, &ui.sbA, &ui.sbH, &ui.sbB};
    // The static_assert ties the button list to the note table, so a change in the table's length
    // fails to compile.
    static_assert(std::extent_v<decltype(noteButtons)> == guitar::Notes.size());
    int top = 2;
    // Eight note buttons go down one column 25 pixels apart, from top 2 to top 177. The H button
    // is visible and the B button starts hidden.
    for (std::size_t i = 0; i < guitar::Notes.size(); ++i) {
        auto *b = new SpeedButton(ui.pnlDef, 1, false);
        b->move(44, top);
        b->setText(QString(QLatin1Char(guitar::Notes[i].letter)));
        b->setToolTip(QStringLiteral("Выбор ноты"));
        b->Tag = guitar::Notes[i].semitones;
        *noteButtons[i] = b;
        top += 25;
    }
    // The panel starts on C, natural.
    ui.sbC->assignDown(true);
    ui.sbB->hide();

    // The buttons in the order of the accidental table, from up a tone to down a tone.
    struct AccSpec {
        SpeedButton **button;
        const char16_t *hint;
    };
    const AccSpec accs[] = {
        {&ui.sbAdd, u"Повышение ноты на 1 тон"},
        {&ui.sbAd, u"Повышение ноты на 1/2 тона "},
        {&ui.sbAbk, u"Чистая нота"},
        {&ui.sbAb, u"Понижение ноты на 1/2 тона"},
        {&ui.sbAdb, u"Понижение ноты на 1 тон"},
    };
    static_assert(std::extent_v<decltype(accs)> == guitar::Accidentals.size());
    top = 36;
    // The five accidental buttons sit from top 36 to top 136, in table order from a tone up to a
    // tone down.
    for (std::size_t i = 0; i < guitar::Accidentals.size(); ++i) {
        const int step = guitar::Accidentals[i].step;
        auto *b = new SpeedButton(ui.pnlDef, 2, false);
        b->move(104, top);
        b->setIcon(QIcon(QPixmap::fromImage(loadImage(accidentalImagePath(step)))));
        b->setIconSize(QSize(19, 19));
        b->setToolTip(QString::fromUtf16(accs[i].hint));
        b->Tag = step;
        *accs[i].button = b;
        top += 25;
    }
    ui.sbAbk->assignDown(true);

    ui.cbShowB = new CheckBox(ui.pnlDef, QStringLiteral("Показать «B»"));
    ui.cbShowB->setGeometry(72, 182, 97, 17);

    ui.Label1 = new QLabel(QStringLiteral("Название аккорда"), ui.pnlDef);
    ui.Label1->move(280, 36);
    ui.Label1->adjustSize();

    ui.cmbNames = new ComboList(ui.pnlDef);
    // The list's height is taken from its own size hint; only the position and width are fixed.
    ui.cmbNames->setGeometry(184, 60, 289, ui.cmbNames->sizeHint().height());
    ui.cmbNames->setMaxVisibleItems(16);

    ui.cbShortNames = new CheckBox(ui.pnlDef, QStringLiteral("Сокращенное обозначение"));
    ui.cbShortNames->setGeometry(248, 88, 169, 17);

    ui.btPrev = new QPushButton(QStringLiteral("<< Предыдущий"), ui.pnlDef);
    ui.btPrev->setGeometry(216, 120, 97, 25);
    ui.btNext = new QPushButton(QStringLiteral("Следующий >>"), ui.pnlDef);
    ui.btNext->setGeometry(328, 120, 97, 25);

    ui.rgChoice = new RadioGroup(ui.pnlDef, QStringLiteral("Поиск следующего"),
                                 {QStringLiteral("Ближе к 0-му ладу"), QStringLiteral("Ближе к предыдущему"),
                                  QStringLiteral("Случайно"), QStringLiteral("По порядку")},
                                 1);
    ui.rgChoice->setGeometry(504, 8, 153, 89);
    ui.rgChoice->setToolTip(QStringLiteral("Выбор варианта построения \nследующего аккорда"));
    // The first search mode, "Ближе к 0-му ладу", is selected at start.
    ui.rgChoice->assignIndex(0);

    // Chains the panel's controls from the B checkbox to the search mode selector.
    setTabOrder(ui.cbShowB, ui.cmbNames);
    setTabOrder(ui.cmbNames, ui.cbShortNames);
    setTabOrder(ui.cbShortNames, ui.btPrev);
    setTabOrder(ui.btPrev, ui.btNext);
    setTabOrder(ui.btNext, ui.rgChoice);
}

// Each note button, and each accidental button, passes itself to a shared handler, which reads the
// button it was given.
void TfmMain::connectHandlers()
{
    for (auto *b : ui.noteButtons())
        b->OnClick = [this, b] { sbCClick(b); };
    for (auto *b : ui.accidentalButtons())
        b->OnClick = [this, b] { sbAbkClick(b); };
    ui.cmbNames->OnChange = [this] { cmbNamesChange(); };
    ui.cbShowB->OnClick = [this] { cbShowBClick(); };
    ui.cbShortNames->OnClick = [this] { cbShortNamesClick(); };
    ui.rgChoice->OnClick = [this] { rgChoiceClick(); };
    ui.rgCap->OnClick = [this] { rgCapClick(); };
    ui.sbHelp->OnClick = [this] { sbHelpClick(); };
    ui.sbTopDown->OnClick = [this] { sbTopDownClick(); };
    ui.sbLeftRight->OnClick = [this] { sbLeftRightClick(); };
    // btPrev and btNext are plain Qt buttons connected by signal, so their clicks are wrapped in
    // guarded here.
    connect(ui.btPrev, &QPushButton::clicked, this, [this] { guarded([this] { btPrevClick(); }); });
    connect(ui.btNext, &QPushButton::clicked, this, [this] { guarded([this] { btNextClick(); }); });
    ui.miExit->OnClick = [this] { miExitClick(); };
    ui.miDef->OnClick = [this] { miDefClick(); };
    ui.miPlayer->OnClick = [this] { miPlayerClick(); };
    // The help menu item and the help button run the same handler.
    ui.miHelp2->OnClick = [this] { sbHelpClick(); };
    ui.miCopy->OnClick = [this] { miCopyClick(); };
}

// The client gets a fixed 680-pixel width and the given height. The window adds the menu bar's
// hinted height, so with a 22-pixel bar an identify client of 455 makes a window 477 pixels high.
void TfmMain::setClientHeight(int h)
{
    centralWidget()->setFixedSize(ClientWidth, h);
    setFixedSize(ClientWidth, h + menuBar()->sizeHint().height());
}
