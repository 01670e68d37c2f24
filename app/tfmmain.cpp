#include "tfmmain.h"

#include "apperror.h"
#include "boardgeometry.h"
#include "boardpanel.h"
#include "controls.h"
#include "dialogs.h"
#include "marksgrid.h"
#include "namelist.h"
#include "shapefile.h"
#include "tfmhelp.h"
#include "timer.h"
#include "variantset.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTime>

namespace {

const QString kTitle = QStringLiteral("Вирсалон");

struct DepthGuard {
    int &depth;
    explicit DepthGuard(int &d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
};

} // namespace

TfmMain::TfmMain(Dialogs &dialogs_, TimerFactory &timers, SoundCompanion &sound_, QWidget *parent)
    : QMainWindow(parent), dialogs(dialogs_), timerFactory(timers), sound(sound_),
      m_emptyGrid(std::make_unique<MarksGrid>())
{
    timeOfDayMs = [] { return QTime::currentTime().msecsSinceStartOfDay(); };
    EventEntry::setRunner([this](const std::function<void()> &handler) { guarded(handler); });
    buildWindow();
    attachSettings();
    guarded([this] { FormCreate(); });
    createHelpWindow();
}

TfmMain::~TfmMain()
{
    destroyHelpWindow();
    settingsOnDestroy();
    EventEntry::setRunner(nullptr); // the guard points at this window
}

const MarksGrid &TfmMain::marks() const
{
    return pnlGriff != nullptr ? pnlGriff->marks() : *m_emptyGrid;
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
    sbHelp->setIcon(QIcon(QStringLiteral(":/img/help.png")));
    sbHelp->setIconSize(QSize(25, 25));
    sbHelp->setToolTip(QStringLiteral("Справка"));

    sbTopDown = new SpeedButton(client, 5, true);
    sbTopDown->move(632, 131);
    sbTopDown->setGlyphStrip(QPixmap(QStringLiteral(":/img/topdown.png")));
    sbTopDown->setToolTip(QStringLiteral("Поворот грифа\nпо вертикали"));

    pnlGriff = new BoardPanel(client);
    pnlGriff->move(24, 51);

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
    sbLeftRight->setGlyphStrip(QPixmap(QStringLiteral(":/img/leftright.png")));
    sbLeftRight->setToolTip(QStringLiteral("Поворот грифа\nпо горизонтали"));

    buildIdentifyPanel();
    buildPlayerPanel();
    pnl01->raise();

    setTabOrder(rgCap, pnl01);
    setClientHeight(ClientHeightIdentify);
    connectHandlers();
}

void TfmMain::buildMenu()
{
    auto *file = menuBar()->addMenu(QStringLiteral("Файл"));
    miOpen = new MenuItem(this, QStringLiteral("Открыть"));
    miOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    miOpen->setVisible(false);
    file->addAction(miOpen);
    buildSongMenu(file);
    file->addSeparator();
    miExit = new MenuItem(this, QStringLiteral("Выход"));
    miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    file->addAction(miExit);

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

    auto *help = menuBar()->addMenu(QStringLiteral("?"));
    miHelp2 = new MenuItem(this, QStringLiteral("Помощь"));
    help->addAction(miHelp2);
}

void TfmMain::buildIdentifyPanel()
{
    struct NoteSpec {
        SpeedButton **button;
        const char16_t *caption;
        int tag;
    };
    const NoteSpec notes[] = {{&sbC, u"C", 0}, {&sbD, u"D", 2}, {&sbE, u"E", 4}, {&sbF, u"F", 5},
                              {&sbG, u"G", 7}, {&sbA, u"A", 9}, {&sbH, u"H", 11}, {&sbB, u"B", 10}};
    int top = 2;
    for (const auto &n : notes) {
        auto *b = new SpeedButton(pnlDef, 1, false);
        b->move(44, top);
        b->setText(QString::fromUtf16(n.caption));
        b->setToolTip(QStringLiteral("Выбор ноты"));
        b->Tag = n.tag;
        *n.button = b;
        top += 25;
    }
    sbC->assignDown(true);
    sbB->hide();

    struct AccSpec {
        SpeedButton **button;
        const char *image;
        const char16_t *hint;
        int tag;
    };
    const AccSpec accs[] = {
        {&sbAdd, ":/img/acc_dsharp.png", u"Повышение ноты на 1 тон", 2},
        {&sbAd, ":/img/acc_sharp.png", u"Повышение ноты на 1/2 тона ", 1},
        {&sbAbk, ":/img/acc_natural.png", u"Чистая нота", 0},
        {&sbAb, ":/img/acc_flat.png", u"Понижение ноты на 1/2 тона", -1},
        {&sbAdb, ":/img/acc_dflat.png", u"Понижение ноты на 1 тон", -2},
    };
    top = 36;
    for (const auto &a : accs) {
        auto *b = new SpeedButton(pnlDef, 2, false);
        b->move(104, top);
        b->setIcon(QIcon(QString::fromLatin1(a.image)));
        b->setIconSize(QSize(19, 19));
        b->setToolTip(QString::fromUtf16(a.hint));
        b->Tag = a.tag;
        *a.button = b;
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
}

void TfmMain::setClientHeight(int h)
{
    centralWidget()->setFixedSize(ClientWidth, h);
    setFixedSize(ClientWidth, h + menuBar()->sizeHint().height());
}

void TfmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous() || m_shownOnce)
        return;
    m_shownOnce = true;
    settingsOnShow();
}

void TfmMain::closeEvent(QCloseEvent *e)
{
    settingsOnCloseQuery();
    guarded([this] { FormClose(); });
    e->accept();
}

// ================================================================== errors

void TfmMain::showError(const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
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
    crdFile = std::make_unique<ShapeFile>(QStringLiteral("01.crd"));
    chordN = 1;
    locchordN = 1;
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

// ================================================================== identify panel

void TfmMain::sbCClick(SpeedButton *sender)
{
    shift1 = sender->Tag;
    rgChoiceClick();
}

void TfmMain::sbAbkClick(SpeedButton *sender)
{
    shift2 = sender->Tag;
    rgChoiceClick();
}

void TfmMain::cmbNamesChange()
{
    chordN = 8 * cmbNames->itemIndex() + 1;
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
            shift1 = 11;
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
    locchordN = variants::nextSlot(locchordN, variants);
    RefreshChord();
}

void TfmMain::btPrevClick()
{
    locchordN = variants::prevSlot(locchordN);
    RefreshChord();
}

void TfmMain::rgChoiceClick()
{
    switch (rgChoice->itemIndex()) {
    case 0: // nearest the nut
        devbase = 0;
        locchordN = 1;
        break;
    case 1: // nearest the previous chord
        devbase = curVariant.baseFret;
        break;
    case 2: { // at random
        variants::Random r;
        r.seed(static_cast<unsigned int>(timeOfDayMs()));
        devbase = r.next(12) + 1;
        locchordN = r.next(5) + 1;
        break;
    }
    default: // in order, or nothing selected
        break;
    }
    RefreshChord();
}

// ================================================================== chord pipeline

void TfmMain::RefreshChord()
{
    if (m_pipelineDepth == 0) {
        m_steps = 0;
        m_gaveUp = false;
        m_reportedMissingChord = false;
    }
    DepthGuard depth(m_pipelineDepth);
    LoadVariants();
    OrderVariants();
    SelectVariant();
    DrawMarks();
}

bool TfmMain::stepAllowed()
{
    // One pass over the eight slots: a chord none of whose reachable slots
    // is present and fits the capo is left without marks.
    if (m_gaveUp)
        return false;
    if (++m_steps > 8) {
        m_gaveUp = true;
        return false;
    }
    return true;
}

void TfmMain::LoadVariants()
{
    if (!crdFile)
        throw AppError(QStringLiteral("File not found"));
    crdFile->open();
    for (int r = 0; r < 8; ++r) {
        auto &slot = variants[static_cast<std::size_t>(r)];
        auto bytes = slot.toBytes();
        const int got = crdFile->readRecord(static_cast<long long>(chordN) + r, bytes);
        slot = ChordVariant::fromBytes(bytes);
        if (got < 16) {
            // Once per change: the nested runs of the stepping load the same chord.
            if (!m_reportedMissingChord)
                dialogs.message(QStringLiteral("Такого аккорда пока нет!"));
            m_reportedMissingChord = true;
            cmbNames->assignIndex(static_cast<int>(crdFile->size() / 128) - 1);
            return;
        }
    }
    variants::transpose(variants, shift1, shift2);
}

void TfmMain::OrderVariants()
{
    variants::order(variants);
}

void TfmMain::SelectVariant()
{
    if (locchordN < 0 || locchordN > 8)
        locchordN = 1; // a slot number from a file that names no slot
    curVariant = locchordN == 0 ? prevVariant : variants[static_cast<std::size_t>(locchordN - 1)];
    if (curVariant.present == 0 && stepAllowed())
        btPrevClick();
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

void TfmMain::DrawMarks()
{
    ClearMarks();
    if (m_gaveUp)
        return;
    MarksGrid grid;
    if (drawMarks(curVariant, cap, grid) == MarksResult::DoesNotFitCapo) {
        if (stepAllowed())
            btNextClick();
        return;
    }
    pnlGriff->showMarks(grid);
    prevVariant = curVariant;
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
    const int k = rgCap->itemIndex();
    cap = leftRight == 0 ? k : 7 - k;
    QLabel *imCap = pnlGriff->imCap();
    if (cap == 0) {
        imCap->hide();
    } else if (cap >= 1 && cap <= 7) {
        imCap->move(board::capoLeft(cap, leftRight != 0), imCap->y());
        imCap->show();
    }
}
