/*
 * Saves and restores a window's position, state and registered properties in one section of an INI
 * file named after the executable. Window events drive it: windowShowing calls restore, and
 * windowCloseQuery and windowDestroying call save. restore loads the file once into m_restoring so
 * that every read during the restore uses that copy. save gathers all writes into m_pending and
 * commits them together. ReadIntValue, ReadTextValue and WriteTextValue use whichever document is
 * held, else the file itself. m_saved stops the destroy event from saving again after a save has
 * already succeeded.
 */
#include "formstorage.h"

#include "apperror.h"
#include "inifile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <exception>

namespace {

const QString kFormVersion = QStringLiteral("FormVersion");
const QString kFlags = QStringLiteral("Flags");
const QString kShowCmd = QStringLiteral("ShowCmd");
const QString kPixelsPerInch = QStringLiteral("PixelsPerInch");
const QString kMinMaxPos = QStringLiteral("MinMaxPos");
const QString kNormPos = QStringLiteral("NormPos");
const QString kVisible = QStringLiteral("Visible");

// Show states of the placement record.
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;

// An AppError supplies its own message. For any other exception, the what() text is read as local
// 8-bit.
QString messageOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}

// Words of a position value, separated by commas or blanks; runs of
// separators count as one.
QStringList positionWords(const QString &text)
{
    QStringList words;
    QString word;
    for (QChar c : text) {
        // Commas, spaces and tabs each end a word, so "10, 20,,30" gives 10, 20 and 30, and no
        // word is ever empty.
        if (c == u',' || c == u' ' || c == u'\t') {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

int wordOr(const QStringList &words, int index, int def)
{
    // A missing word, or one that toIntDef cannot read, gives def.
    return index < words.size() ? ini::toIntDef(words.at(index), def) : def;
}

QString rectText(qint64 a, qint64 b, qint64 c, qint64 d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// The window's outer rectangle in its normal state.
QRect normalFrame(const QWidget *w)
{
    const QRect frame = w->frameGeometry();
    // A window that is neither minimised nor maximised uses its current frame. Otherwise the
    // normal geometry is an inner rectangle, so it is widened by the current frame's margins.
    // Without a valid normal geometry, the current frame is used.
    if (!(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return frame;
    const QRect normal = w->normalGeometry();
    if (!normal.isValid())
        return frame;
    const QRect inner = w->geometry();
    return normal.adjusted(frame.left() - inner.left(), frame.top() - inner.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// True when some part of the rectangle lies on one of the screens.
bool onAnyScreen(qint64 left, qint64 top, int width, int height)
{
    // Far-out values would overflow the window system's coordinates.
    constexpr qint64 far = 1 << 24;
    // Coordinates beyond ±2^24 count as off-screen, and they are rejected before the cast to int.
    if (left < -far || left > far || top < -far || top > far)
        return false;
    // A zero or negative size is taken as 1, so an empty window is still tested as a point.
    const QRect r(static_cast<int>(left), static_cast<int>(top), qMax(width, 1), qMax(height, 1));
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *s : screens) {
        if (s->availableGeometry().intersects(r))
            return true;
    }
    return false;
}

} // namespace

FormStorage::FormStorage(QWidget *window, QString section, int options, bool mainWindow)
    : m_window(window), m_section(std::move(section)), m_options(options), m_mainWindow(mainWindow)
{
    // An empty executable base name falls back to a fixed name, so the file is always <base>.INI.
    QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("virsalon");
    m_iniFileName = base + QStringLiteral(".INI");

    // Screen size and DPI are std::function members set here to defaults. DPI is taken from the
    // window's own screen, then from the primary screen, and is 96 when there is no screen.
    screenSize = [] {
        const QScreen *s = QGuiApplication::primaryScreen();
        return s ? s->size() : QSize();
    };
    pixelsPerInch = [this] {
        const QScreen *s = m_window ? m_window->screen() : nullptr;
        if (!s)
            s = QGuiApplication::primaryScreen();
        return s ? qRound(s->logicalDotsPerInch()) : 96;
    };
}

FormStorage::~FormStorage() = default;

QString FormStorage::IniFileName() const
{
    return m_iniFileName;
}

void FormStorage::setIniFileName(const QString &path)
{
    m_iniFileName = path;
}

void FormStorage::report(const QString &message) const
{
    if (reportError)
        reportError(message);
}

// ---------------------------------------------------------------- values

const ini::IniDocument *FormStorage::heldDocument() const
{
    // During a save, the pending document is used before the restore copy. When neither is held,
    // each read opens the file again.
    return m_pending ? m_pending.get() : m_restoring.get();
}

int FormStorage::ReadIntValue(const QString &key, int def) const
{
    if (const ini::IniDocument *doc = heldDocument()) {
        const std::optional<QString> text = doc->value(m_section, key);
        return text ? ini::toIntDef(*text, def) : def;
    }
    return ini::IniFile(m_iniFileName).readInteger(m_section, key, def);
}

void FormStorage::WriteIntValue(const QString &key, int value)
{
    WriteTextValue(key, QString::number(value));
}

QString FormStorage::ReadTextValue(const QString &key, const QString &def) const
{
    if (const ini::IniDocument *doc = heldDocument())
        return doc->readString(m_section, key, def);
    return ini::IniFile(m_iniFileName).readString(m_section, key, def);
}

void FormStorage::WriteTextValue(const QString &key, const QString &value)
{
    // Inside a save, a write goes only into the pending document. Otherwise it goes straight to
    // the file, and during a restore it also goes into the restore copy so that later reads in the
    // same restore see it.
    if (m_pending) {
        m_pending->writeString(m_section, key, value);
        return;
    }
    ini::IniFile(m_iniFileName).writeString(m_section, key, value);
    if (m_restoring)
        m_restoring->writeString(m_section, key, value);
}

// ---------------------------------------------------------------- properties

void FormStorage::addStoredProp(StoredProp prop)
{
    m_props.push_back(std::move(prop));
}

FormStorage::StoredProp FormStorage::intProp(QString key, std::function<int()> get, std::function<void(int)> set)
{
    StoredProp p;
    p.key = std::move(key);
    // An int property is stored as decimal text, and text that toIntDef cannot read assigns 0.
    p.read = [get = std::move(get)] { return QString::number(get()); };
    p.assign = [set = std::move(set)](const QString &text) { set(ini::toIntDef(text, 0)); };
    return p;
}

FormStorage::StoredProp FormStorage::boolProp(QString key, std::function<bool()> get, std::function<void(bool)> set)
{
    StoredProp p;
    p.key = std::move(key);
    p.read = [get = std::move(get)] { return ini::boolText(get()); };
    // Text that parseBool does not accept leaves the property unchanged.
    p.assign = [set = std::move(set)](const QString &text) {
        if (const std::optional<bool> b = ini::parseBool(text))
            set(*b);
    };
    return p;
}

// ---------------------------------------------------------------- events

void FormStorage::windowShowing()
{
    // A failed restore is reported but does not stop onShow, and each failure is reported
    // separately.
    try {
        restore();
    } catch (const std::exception &e) {
        report(messageOf(e));
    }
    if (!onShow)
        return;
    try {
        onShow();
    } catch (const std::exception &e) {
        report(messageOf(e));
    }
}

bool FormStorage::windowCloseQuery()
{
    try {
        save();
    } catch (const std::exception &e) {
        report(messageOf(e));
    }
    // The window may always close: a failed save is reported, never used to refuse.
    return true;
}

void FormStorage::windowDestroying()
{
    if (m_saved)
        return;
    // m_destroying makes runSave write Visible as "1", for this save only.
    m_destroying = true;
    try {
        save();
    } catch (const std::exception &e) {
        report(messageOf(e));
    }
    m_destroying = false;
}

// ---------------------------------------------------------------- restore

void FormStorage::restore()
{
    // Clearing m_saved lets the destroy event save again after a new showing.
    m_saved = false;
    // One read of the file for the whole restore; a file that cannot be read
    // reads as empty, as each single read would.
    m_restoring = std::make_unique<ini::IniDocument>(
        ini::IniFile(m_iniFileName).load().value_or(ini::IniDocument()));
    // The guard drops the restore copy on every exit, thrown or not, so reads after the restore go
    // to the file again.
    const auto done = qScopeGuard([this] { m_restoring.reset(); });
    // Only a file written with this Version or a later one is applied. With an older or missing
    // FormVersion nothing is restored, yet m_restored is still set so that the next save writes
    // the current version.
    if (ReadIntValue(kFormVersion, 0) >= Version) {
        if (m_options & fpPosition)
            readPosition();
        if (m_options & fpState)
            readState();
        m_restored = true;
        restoreProps();
        if (OnRestorePlacement)
            OnRestorePlacement();
    }
    m_restored = true;
}

void FormStorage::readPosition()
{
    // "Flags" holds flags of a Windows placement record; no window state
    // here corresponds to them, so it is not read.
    const QSize screen = screenSize();
    // Keys carry the primary screen's size, as in "NormPos(1920x1080)". The plain key is read when
    // the sized key is empty.
    const QString suffix = QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
    auto readKeyPair = [this, &suffix](const QString &base) {
        QString text = ReadTextValue(base + suffix, QString());
        if (text.isEmpty())
            text = ReadTextValue(base, QString());
        return text;
    };
    // The minimised and maximised positions have no use here either, but
    // they count as placement data.
    const QString minMax = readKeyPair(kMinMaxPos);
    const QString norm = readKeyPair(kNormPos);

    // pos() is the frame's place, also while a first showing is still
    // fitting the frame around the window.
    const QPoint present = m_window->pos();
    const QRect frame = m_window->frameGeometry();
    const QStringList words = positionWords(norm);
    // A missing left or top keeps the window's present coordinate.
    const qint64 left = wordOr(words, 0, present.x());
    const qint64 top = wordOr(words, 1, present.y());
    // The stored right and bottom are not used: the window keeps its size.

    const bool found = !minMax.isEmpty() || !norm.isEmpty();
    const int dpi = pixelsPerInch();
    // Nothing moves when neither key was found or when the stored DPI differs from the present
    // one. A missing PixelsPerInch reads as the present DPI and so passes.
    if (!found || ReadIntValue(kPixelsPerInch, dpi) != dpi)
        return;
    const qint64 right = left + frame.width();
    // The window moves only when its frame has a positive width and the rectangle overlaps the
    // available area of some screen.
    if (left < right && onAnyScreen(left, top, frame.width(), frame.height()))
        m_window->move(static_cast<int>(left), static_cast<int>(top));
}

void FormStorage::readState()
{
    Qt::WindowStates state = Qt::WindowNoState;
    switch (ReadIntValue(kShowCmd, 0)) {
    case 2:
    case 6:
    case 7:
        state = Qt::WindowMinimized;
        break;
    case 3:
        state = Qt::WindowMaximized;
        break;
    default: // 1, 5, 9 normal; 0, 4, 8 and others leave it normal
        break;
    }
    // Other state flags, such as full screen, are kept, and only the minimised and maximised flags
    // are replaced.
    const Qt::WindowStates others = m_window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    // Only a main window is minimised late, while any other window gets the minimised state at
    // once.
    if (state == Qt::WindowMinimized && m_mainWindow) {
        // The window is shown normally first and minimised as soon as the
        // event loop runs again, once it is on the screen.
        m_window->setWindowState(others);
        QWidget *w = m_window;
        // The timer is tied to w, so it does not fire if the window is destroyed first.
        QTimer::singleShot(0, w, [w] { w->showMinimized(); });
        return;
    }
    m_window->setWindowState(others | state);
}

void FormStorage::restoreProps()
{
    for (const StoredProp &p : m_props) {
        try {
            // A key missing from the file reads as the property's present value, so assigning it
            // changes nothing. The text is trimmed before it is assigned.
            const QString text = ini::trimBlanks(ReadTextValue(p.key, p.read()));
            p.assign(text);
        } catch (...) {
            // A property that cannot be restored keeps its value, silently.
        }
    }
}

// ---------------------------------------------------------------- save

void FormStorage::save()
{
    // Nothing is saved before a restore has set m_restored, or while a save is already under way
    // with m_pending held.
    if (!m_restored || m_pending)
        return;
    // A folder or file that cannot be written fails here, before any step.
    ini::PendingSave out(m_iniFileName);
    // The writes that runSave makes land in this document rather than in the file until commit.
    m_pending = std::make_unique<ini::IniDocument>(ini::IniFile(m_iniFileName).loadForWrite());
    try {
        runSave();
    } catch (...) {
        m_pending.reset(); // a save that fails half-way writes nothing
        throw;
    }
    // m_pending is released before commit, so writes after this point go to the file again.
    // m_saved is set only once commit returns.
    const std::unique_ptr<ini::IniDocument> doc = std::move(m_pending);
    out.commit(*doc);
    m_saved = true;
}

void FormStorage::runSave()
{
    // restore reads FormVersion to decide whether the rest of the section applies.
    WriteIntValue(kFormVersion, Version);
    writePlacement();
    WriteTextValue(kVisible, m_destroying ? QStringLiteral("1") : QStringLiteral("0"));
    for (const StoredProp &p : m_props)
        WriteTextValue(p.key, ini::trimBlanks(p.read()));
    if (OnSavePlacement)
        OnSavePlacement();
}

void FormStorage::writePlacement()
{
    const Qt::WindowStates st = m_window->windowState();
    int showCmd = ShowNormal;
    if (st & Qt::WindowMinimized)
        showCmd = ShowMinimized;
    else if (st & Qt::WindowMaximized)
        showCmd = ShowMaximized;

    // Flags is always written as 0, and readPosition does not read it.
    WriteIntValue(kFlags, 0);
    WriteIntValue(kShowCmd, showCmd);
    WriteIntValue(kPixelsPerInch, pixelsPerInch());

    const QSize screen = screenSize();
    const QString suffix = QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
    // The min/max position is always written as -1,-1,-1,-1, under both the sized key and the
    // plain key.
    const QString minMax = rectText(-1, -1, -1, -1);
    WriteTextValue(kMinMaxPos + suffix, minMax);
    WriteTextValue(kMinMaxPos, minMax);

    const QRect r = normalFrame(m_window);
    // Right and bottom are computed in qint64 as left plus width and top plus height. A frame at
    // (100,50) of 800×600 gives "100,50,900,650".
    const QString norm = rectText(r.left(), r.top(), qint64(r.left()) + r.width(), qint64(r.top()) + r.height());
    // Writing both keys lets a later restore on a screen of another size still find the plain key.
    WriteTextValue(kNormPos + suffix, norm);
    WriteTextValue(kNormPos, norm);
}
