#include "tfmmain.h"

#include "apperror.h"
#include "boardgeometry.h"
#include "boardpanel.h"
#include "chordtext.h"
#include "controls.h"
#include "dialogs.h"
#include "guitar.h"
#include "images.h"
#include "marksgrid.h"
#include "namelist.h"
#include "tfmhelp.h"
#include "timer.h"
#include "pulsesource.h"
#include "tunerpart.h"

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

namespace {

const QString kTitle = QStringLiteral("Вирсалон");


} // namespace

TfmMain::TfmMain(Dialogs &dialogs_, TimerFactory &timers, SoundCompanion &sound_, QWidget *parent)
    : QMainWindow(parent), dialogs(dialogs_), timerFactory(timers), sound(sound_)
{
    timeOfDayMs = [] { return QTime::currentTime().msecsSinceStartOfDay(); };
    EventEntry::setRunner([this](const std::function<void()> &handler) { guarded(handler); });
    buildWindow();
    attachSettings();
    guarded([this] { FormCreate(); });
    // The help window is made when it is first asked for: one never opened
    // would keep nothing and save nothing, and the start-up need not wait for it.
}

TfmMain::~TfmMain()
{
    destroyHelpWindow();
    settingsOnDestroy();
    EventEntry::setRunner(nullptr); // the guard points at this window
}

const MarksGrid &TfmMain::marks() const
{
    return pnlGriff->marks();
}

// ================================================================== window

void TfmMain::buildWindow()
{
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    buildMenu();

    sbHelp = new SpeedButton(client, 0, false);
    sbHelp->setGeometry(640, 32, 33, 33);
    sbHelp->setFixedSize(33, 33);
    sbHelp->setIcon(QIcon(QPixmap::fromImage(loadImage(helpImagePath()))));
    sbHelp->setIconSize(QSize(25, 25));
    sbHelp->setToolTip(QStringLiteral("Справка"));

    sbTopDown = new SpeedButton(client, 5, true);
    sbTopDown->move(632, 131);
    sbTopDown->setGlyphStrip(QPixmap::fromImage(loadImage(topDownGlyphPath())));
    sbTopDown->setToolTip(QStringLiteral("Поворот грифа\nпо вертикали"));

    pnlGriff = new BoardPanel(client);
    pnlGriff->move(24, 51);
    pnlGriff->setSpokenText([this] { return boardName(); }, [this] { return boardDescription(); });
    if (qEnvironmentVariableIsSet("VIRSALON_BENCH_SHOWN")) {
        // For the start-up benchmark only: say when the window first shows a chord.
        connect(pnlGriff, &BoardPanel::marksPainted, this, [reported = false]() mutable {
            if (reported)
                return;
            reported = true;
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
        });
    }

    rgCap = new RadioGroup(client, QStringLiteral("Постановка каподастра"), QStringList(8, QString()), 8);
    rgCap->setGeometry(32, 19, 273, 32);
    rgCap->assignIndex(0);

    pnlDef = new QWidget(client);
    pnlDef->setGeometry(8, 248, 665, 202);
    pnPlayer = new QWidget(client);
    pnPlayer->setGeometry(8, 248, 665, 202);

    pnl01 = new QWidget(client);
    pnl01->setGeometry(304, 248, 28, 28);
    sbLeftRight = new SpeedButton(pnl01, 4, true);
    sbLeftRight->move(0, 0);
    sbLeftRight->setGlyphStrip(QPixmap::fromImage(loadImage(leftRightGlyphPath())));
    sbLeftRight->setToolTip(QStringLiteral("Поворот грифа\nпо горизонтали"));

    buildIdentifyPanel();
    buildPlayerPanel();
    buildHearControls(client);
    tunerPart = std::make_unique<TunerPart>(
        TunerPart::Services{client, mnView, pnlGriff, &timerFactory, [this]() -> FormStorage & { return *FS1; },
                            [this](const std::function<void()> &h) { guarded(h); }, [this] { RefreshChord(); }},
        std::make_unique<tuner::PulseSource>());
    pnl01->raise();

    setTabOrder(rgCap, pnl01);
    setClientHeight(ClientHeightIdentify);
    connectHandlers();
    nameControls();
}

void TfmMain::nameControls()
{
    for (auto *b : {sbC, sbD, sbE, sbF, sbG, sbA, sbH, sbB})
        b->setAccessibleName(QStringLiteral("Нота ") + b->text());
    cmbNames->setAccessibleName(Label1->text());
    Label1->setBuddy(cmbNames);
    // The rest are named by their hints, on one line.
    for (auto *w : findChildren<QWidget *>()) {
        if (w->accessibleName().isEmpty() && !w->toolTip().isEmpty())
            w->setAccessibleName(w->toolTip().simplified());
    }
}

void TfmMain::buildMenu()
{
    auto *file = menuBar()->addMenu(QStringLiteral("Файл"));
    miOpen = new MenuItem(this, QStringLiteral("Открыть"));
    miOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    miOpen->setVisible(false);
    file->addAction(miOpen);
    buildSongMenu(file);
    buildListenMenu(file);
    file->addSeparator();
    miExit = new MenuItem(this, QStringLiteral("Выход"));
    miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    file->addAction(miExit);

    auto *edit = menuBar()->addMenu(QStringLiteral("Правка"));
    miCopy = new MenuItem(this, QStringLiteral("Копировать аккорд"));
    miCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    edit->addAction(miCopy);

    auto *view = menuBar()->addMenu(QStringLiteral("Вид"));
    miDef = new MenuItem(this, QStringLiteral("Вирсалон"), 1);
    miDef->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    miPlayer = new MenuItem(this, QStringLiteral("Проигрыватель"), 1);
    miPlayer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    view->addAction(miDef);
    view->addAction(miPlayer);
    // Shown as radio items; MenuItem itself keeps one of them checked.
    auto *modes = new QActionGroup(this);
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    modes->addAction(miDef);
    modes->addAction(miPlayer);
    miDef->assignChecked(true);
    buildHearMenu(view);
    mnView = view;

    auto *help = menuBar()->addMenu(QStringLiteral("?"));
    miHelp2 = new MenuItem(this, QStringLiteral("Помощь"));
    help->addAction(miHelp2);
}

void TfmMain::buildIdentifyPanel()
{
    // The buttons in the order of the note table: C D E F G A H B.
    SpeedButton **const noteButtons[] = {&sbC, &sbD, &sbE, &sbF, &sbG, &sbA, &sbH, &sbB};
    static_assert(std::extent_v<decltype(noteButtons)> == guitar::Notes.size());
    int top = 2;
    for (std::size_t i = 0; i < guitar::Notes.size(); ++i) {
        auto *b = new SpeedButton(pnlDef, 1, false);
        b->move(44, top);
        b->setText(QString(QLatin1Char(guitar::Notes[i].letter)));
        b->setToolTip(QStringLiteral("Выбор ноты"));
        b->Tag = guitar::Notes[i].semitones;
        *noteButtons[i] = b;
        top += 25;
    }
    sbC->assignDown(true);
    sbB->hide();

    // The buttons in the order of the accidental table, from up a tone to down a tone.
    struct AccSpec {
        SpeedButton **button;
        const char16_t *hint;
    };
    const AccSpec accs[] = {
        {&sbAdd, u"Повышение ноты на 1 тон"},
        {&sbAd, u"Повышение ноты на 1/2 тона "},
        {&sbAbk, u"Чистая нота"},
        {&sbAb, u"Понижение ноты на 1/2 тона"},
        {&sbAdb, u"Понижение ноты на 1 тон"},
    };
    static_assert(std::extent_v<decltype(accs)> == guitar::Accidentals.size());
    top = 36;
    for (std::size_t i = 0; i < guitar::Accidentals.size(); ++i) {
        const int step = guitar::Accidentals[i].step;
        auto *b = new SpeedButton(pnlDef, 2, false);
        b->move(104, top);
        b->setIcon(QIcon(QPixmap::fromImage(loadImage(accidentalImagePath(step)))));
        b->setIconSize(QSize(19, 19));
        b->setToolTip(QString::fromUtf16(accs[i].hint));
        b->Tag = step;
        *accs[i].button = b;
        top += 25;
    }
    sbAbk->assignDown(true);

    cbShowB = new CheckBox(pnlDef, QStringLiteral("Показать «B»"));
    cbShowB->setGeometry(72, 182, 97, 17);

    Label1 = new QLabel(QStringLiteral("Название аккорда"), pnlDef);
    Label1->move(280, 36);
    Label1->adjustSize();

    cmbNames = new ComboList(pnlDef);
    cmbNames->setGeometry(184, 60, 289, cmbNames->sizeHint().height());
    cmbNames->setMaxVisibleItems(16);

    cbShortNames = new CheckBox(pnlDef, QStringLiteral("Сокращенное обозначение"));
    cbShortNames->setGeometry(248, 88, 169, 17);

    btPrev = new QPushButton(QStringLiteral("<< Предыдущий"), pnlDef);
    btPrev->setGeometry(216, 120, 97, 25);
    btNext = new QPushButton(QStringLiteral("Следующий >>"), pnlDef);
    btNext->setGeometry(328, 120, 97, 25);

    rgChoice = new RadioGroup(pnlDef, QStringLiteral("Поиск следующего"),
                              {QStringLiteral("Ближе к 0-му ладу"), QStringLiteral("Ближе к предыдущему"),
                               QStringLiteral("Случайно"), QStringLiteral("По порядку")},
                              1);
    rgChoice->setGeometry(504, 8, 153, 89);
    rgChoice->setToolTip(QStringLiteral("Выбор варианта построения \nследующего аккорда"));
    rgChoice->assignIndex(0);

    setTabOrder(cbShowB, cmbNames);
    setTabOrder(cmbNames, cbShortNames);
    setTabOrder(cbShortNames, btPrev);
    setTabOrder(btPrev, btNext);
    setTabOrder(btNext, rgChoice);
}

void TfmMain::connectHandlers()
{
    for (auto *b : {sbC, sbD, sbE, sbF, sbG, sbA, sbH, sbB})
        b->OnClick = [this, b] { sbCClick(b); };
    for (auto *b : {sbAdd, sbAd, sbAbk, sbAb, sbAdb})
        b->OnClick = [this, b] { sbAbkClick(b); };
    cmbNames->OnChange = [this] { cmbNamesChange(); };
    cbShowB->OnClick = [this] { cbShowBClick(); };
    cbShortNames->OnClick = [this] { cbShortNamesClick(); };
    rgChoice->OnClick = [this] { rgChoiceClick(); };
    rgCap->OnClick = [this] { rgCapClick(); };
    sbHelp->OnClick = [this] { sbHelpClick(); };
    sbTopDown->OnClick = [this] { sbTopDownClick(); };
    sbLeftRight->OnClick = [this] { sbLeftRightClick(); };
    connect(btPrev, &QPushButton::clicked, this, [this] { guarded([this] { btPrevClick(); }); });
    connect(btNext, &QPushButton::clicked, this, [this] { guarded([this] { btNextClick(); }); });
    miOpen->OnClick = [this] { miOpenClick(); };
    miExit->OnClick = [this] { miExitClick(); };
    miDef->OnClick = [this] { miDefClick(); };
    miPlayer->OnClick = [this] { miPlayerClick(); };
    miHelp2->OnClick = [this] { sbHelpClick(); };
    miCopy->OnClick = [this] { miCopyClick(); };
}

void TfmMain::setClientHeight(int h)
{
    centralWidget()->setFixedSize(ClientWidth, h);
    setFixedSize(ClientWidth, h + menuBar()->sizeHint().height());
}

void TfmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!e->spontaneous()) {
        m_closing = false;
        m_saidWhileClosing.clear();
    }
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
        settingsOnCloseQuery();
        guarded([this] { FormClose(); });
    }
    e->accept();
}

// ================================================================== errors

void TfmMain::showError(const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    // A close tries each save once more as the windows go (the help
    // window's, the main window's if its close failed): what the close has
    // said already is not said again.
    if (m_closing) {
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
    dialogs.error(text);
}

void TfmMain::guarded(const std::function<void()> &handler)
{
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
    cbShortNamesClick();
    cmbNames->assignIndex(0);
    m_browser.bindShapeFile(QStringLiteral("01.crd"));
    m_browser.chooseChord(0);
    m_browser.chooseSlot(1);
    homeDir = QDir::currentPath();
    settingsSetPath(homeDir + QStringLiteral("/sp.ini"));
    DrawBoard();
}

// ================================================================== modes

void TfmMain::miExitClick()
{
    close();
}

void TfmMain::miDefClick()
{
    miDef->assignChecked(true);
    setClientHeight(ClientHeightIdentify);
    pnlDef->show();
    pnPlayer->hide();
    miOpen->setVisible(false);
    RefreshChord();
}

void TfmMain::miPlayerClick()
{
    miPlayer->assignChecked(true);
    setClientHeight(ClientHeightPlayer);
    rgChoice->assignIndex(0);
    rgChoiceClick();
    pnlDef->hide();
    pnPlayer->show();
    miOpen->setVisible(true);
    enterPlayer();
}

void TfmMain::miCopyClick()
{
    if (marks().isEmpty())
        return; // nothing shown, nothing to copy
    // The short name of the chord type: the list shown, or the short list read now.
    const int k = m_browser.chordLine();
    QString shortName;
    if (cbShortNames->isChecked()) {
        shortName = shownChordName();
    } else {
        try {
            const QStringList names = loadNameList(QStringLiteral("cnamshrt.crd"));
            if (k >= 0 && k < names.size())
                shortName = names.at(k);
        } catch (const AppError &) {
            // Without the short list the root alone names the chord.
        }
    }
    const chords::ChordBrowser &b = m_browser;
    const auto fingering = chords::fingering(b.curVariant(), b.cap());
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
    m_browser.chooseChord(cmbNames->itemIndex());
    rgChoiceClick();
}

void TfmMain::cbShowBClick()
{
    if (cbShowB->isChecked()) {
        sbB->show();
    } else {
        sbB->hide();
        if (sbB->isDownState()) {
            sbH->assignDown(true);
            m_browser.chooseNote(sbH->Tag);
        }
    }
    RefreshChord();
}

void TfmMain::cbShortNamesClick()
{
    const int selected = cmbNames->itemIndex();
    const QStringList names = loadNameList(cbShortNames->isChecked() ? QStringLiteral("cnamshrt.crd")
                                                                      : QStringLiteral("cnamlong.crd"));
    cmbNames->replaceItems(names);
    cmbNames->assignIndex(selected);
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
    const auto mode = static_cast<chords::SearchMode>(rgChoice->itemIndex());
    m_browser.applySearchMode(mode, mode == chords::SearchMode::Random ? timeOfDayMs() : 0);
    RefreshChord();
}

// ================================================================== chord pipeline

void TfmMain::showResult(const chords::RefreshResult &result)
{
    pnlGriff->showMarks(result.marks);
    pnlGriff->spokenTextChanged();
    if (result.missingChord) {
        // The board is already empty while the box is open.
        dialogs.message(result.message);
        cmbNames->assignIndex(result.nameIndex);
    }
    namingRedraw();
}

QString TfmMain::shownChordName() const
{
    const int k = m_browser.chordLine();
    return k >= 0 && k < cmbNames->count() ? cmbNames->itemText(k) : QString();
}

QString TfmMain::boardName() const
{
    const chords::ChordBrowser &b = m_browser;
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

// ================================================================== board

void TfmMain::DrawBoard()
{
    pnlGriff->drawBoard(leftRight != 0, topDown != 0);
}

void TfmMain::ClearMarks()
{
    pnlGriff->clearMarks();
}

// ================================================================== orientation and capo

void TfmMain::FormShow()
{
    sbTopDownClick();
    if (miPlayer->isChecked())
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
    struct ResetMirror {
        bool &flag;
        ~ResetMirror() { flag = false; }
    } reset{mirrorCapo};

    leftRight = sbLeftRight->isDownState() ? 1 : 0;
    if (mirrorCapo)
        rgCap->assignIndex(7 - rgCap->itemIndex());
    topDown = sbTopDown->isDownState() ? 1 : 0;
    DrawBoard();
    rgCap->move(leftRight == 0 ? 32 : 364, 19);
    PlaceCapo();
}

void TfmMain::rgCapClick()
{
    PlaceCapo();
    rgChoiceClick();
}

void TfmMain::PlaceCapo()
{
    m_browser.setCapo(chords::capoFret(rgCap->itemIndex(), leftRight != 0));
    pnlGriff->showCapo(m_browser.cap(), leftRight != 0);
}
