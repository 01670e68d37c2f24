/*
 * Follows the player's sounding chord and shows the matching lyric line, with its chords over the
 * words, in a panel inside the player panel and, when open, in the full-screen stage view.
 * sequenceOpened reads the words, sequenceRewound and chordShown pick a line and chord, showLine
 * stores them, and refresh pushes both lines to the panel, resizes the host panel and fills the
 * stage. layoutWordsLine cuts a line into pieces and paintWordsLine draws them scaled to the
 * width. The text size comes from the settings store on the first refresh that has words.
 */
#include "wordspart.h"

#include "controls.h"
#include "dialogs.h"
#include "formstorage.h"
#include "playerpart.h"
#include "plywriter.h"
#include "stageview.h"
#include "windowhost.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Settings key holding the panel's text size in points.
const QString kTextSizeKey = QStringLiteral("WordsTextSize");
constexpr int Margin = 4;      // around the lines in the panel
constexpr int LineGap = 4;     // between the current line and the next
// The host panel is resized to max(OwnHeight, PanelTop + panel height); with a panel 78 high, 142
// + 78 = 220, so the player panel grows by 18.
constexpr int OwnHeight = 202; // the player panel's own height, as the window lays it out

// The chord as it stands over the words; an annotation as the sheet wrote it.
QString chordText(const WordsChord &c)
{
    return c.text;
}

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

// ================================================================== layout and painting

std::vector<WordsPiece> layoutWordsLine(const WordsLine &line, const std::function<double(const QString &)> &textWidth,
                                        const std::function<double(const QString &)> &chordWidth, double gap)
{
    std::vector<WordsPiece> pieces;
    const QString &text = line.text;
    // Text before the first chord becomes a chordless piece (chord -1); e.g. "Hello world" with a
    // chord at 6 gives "Hello " first, and a line without chords is one piece holding all its
    // text.
    const qsizetype first = line.chords.empty() ? text.size() : std::min(line.chords.front().at, text.size());
    double x = 0;
    if (first > 0) {
        const QString words = text.left(first);
        pieces.push_back({x, textWidth(words), words, -1});
        x += pieces.back().width;
    }
    for (std::size_t i = 0; i < line.chords.size(); ++i) {
        // Positions are clamped into the text, and each end to at least its start, so every mid()
        // length is zero or more and a piece may be empty.
        const qsizetype from = std::clamp<qsizetype>(line.chords[i].at, 0, text.size());
        const qsizetype to = i + 1 < line.chords.size()
            ? std::clamp<qsizetype>(line.chords[i + 1].at, from, text.size())
            : text.size();
        const QString words = text.mid(from, to - from);
        // A piece is as wide as its words or its chord plus a gap, whichever is wider: words 8
        // wide under "Am7" 24 wide with a gap of 4 give 28.
        const double width = std::max(textWidth(words), chordWidth(chordText(line.chords[i])) + gap);
        pieces.push_back({x, width, words, static_cast<int>(i)});
        x += width;
    }
    return pieces;
}

double paintWordsLine(QPainter &p, const WordsLine &line, int marked, double left, double top, double width,
                      const QFont &font, const WordsStyle &style)
{
    const QFont chordFont = boldOf(font);
    const QFontMetricsF words(font);
    const QFontMetricsF chords(chordFont);
    const double gap = words.horizontalAdvance(QLatin1Char(' '));
    const std::vector<WordsPiece> pieces = layoutWordsLine(
        line, [&](const QString &s) { return words.horizontalAdvance(s); },
        [&](const QString &s) { return chords.horizontalAdvance(s); }, gap);
    const double natural = pieces.empty() ? 0 : pieces.back().x + pieces.back().width;
    // The line is only ever shrunk, never enlarged: natural 800 into width 657 scales by about
    // 0.82, and a line that fits keeps 1.0.
    const double scale = natural > width && natural > 0 ? width / natural : 1.0;
    const bool withChords = !line.chords.empty();
    const double chordRow = withChords ? chords.height() : 0;
    // A line without chords has no chord row, so it takes only the words' height; the scale
    // applies to the returned height too.
    const double height = (chordRow + words.height()) * scale;

    // save/restore undo the translate and scale so the caller's painter state is untouched.
    p.save();
    p.translate(left, top);
    p.scale(scale, scale);
    for (const WordsPiece &piece : pieces) {
        if (piece.chord >= 0) {
            const WordsChord &c = line.chords[static_cast<std::size_t>(piece.chord)];
            const QString name = chordText(c);
            p.setFont(chordFont);
            if (piece.chord == marked) {
                // The marked chord's background reaches a quarter gap beyond the name on each
                // side.
                const QRectF box(piece.x - gap / 4, 0, chords.horizontalAdvance(name) + gap / 2, chords.height());
                p.fillRect(box, style.markedBackground);
                p.setPen(style.marked);
            } else {
                // Annotations are drawn in the words' colour, not the chord colour.
                p.setPen(c.annotation ? style.text : style.chord);
            }
            p.drawText(QPointF(piece.x, chords.ascent()), name);
        }
        p.setFont(font);
        p.setPen(style.text);
        // Every piece, the chordless one included, draws its words under the chord row.
        p.drawText(QPointF(piece.x, chordRow + words.ascent()), piece.text);
    }
    p.restore();
    return height;
}

// ================================================================== the panel

class WordsPanel final : public QWidget {
public:
    explicit WordsPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pnWords"));
        setAccessibleName(QStringLiteral("Слова песни"));
        setAutoFillBackground(true);
    }

    void setLines(std::optional<WordsLine> current, int marked, std::optional<WordsLine> next)
    {
        m_current = std::move(current);
        m_marked = marked;
        m_next = std::move(next);
        setAccessibleDescription(m_current ? m_current->text : QString());
        update();
    }

    void setTextSize(int points)
    {
        QFont f = font();
        f.setPointSize(points);
        setFont(f);
        update();
    }

    // Two lines, each its chords over its words, and the gaps.
    [[nodiscard]] int wantedHeight() const
    {
        const QFontMetricsF words(font());
        const QFontMetricsF chords(boldOf(font()));
        // Room for two full lines plus gap and margins; words 16 and chords 17 high give 2*33 + 4
        // + 8 = 78.
        return static_cast<int>(std::ceil(2 * (words.height() + chords.height()) + LineGap + 2 * Margin));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette &pal = palette();
        // The current line: window text, dark blue chords, the sounding chord white on red.
        const WordsStyle now{pal.color(QPalette::WindowText), QColor(0, 0, 160), QColor(255, 255, 255),
                             QColor(192, 0, 0)};
        // The next line is greyed out entirely, words and chords alike.
        const WordsStyle later{pal.color(QPalette::PlaceholderText), pal.color(QPalette::PlaceholderText),
                               QColor(255, 255, 255), QColor(192, 0, 0)};
        const double width = this->width() - 2 * Margin;
        double top = Margin;
        if (m_current)
            top += paintWordsLine(p, *m_current, m_marked, Margin, top, width, font(), now);
        if (m_next) {
            // The next line keeps its place under the current one, whatever that held.
            const QFontMetricsF words(font());
            const QFontMetricsF chords(boldOf(font()));
            // The next line starts no higher than one full line's slot below the margin, so a
            // chordless or shrunk current line does not pull it upward.
            top = std::max(top, Margin + words.height() + chords.height()) + LineGap;
            paintWordsLine(p, *m_next, -1, Margin, top, width, font(), later);
        }
    }

private:
    std::optional<WordsLine> m_current;
    int m_marked = -1;
    std::optional<WordsLine> m_next;
};

// ================================================================== the part

WordsPart::WordsPart(Services services) : m_s(std::move(services))
{
    m_panel = new WordsPanel(m_s.playerPanel);
    m_panel->hide();
    // The panel is sized now, but it only becomes visible from refresh once words exist.
    m_panel->setGeometry(0, PanelTop, PanelWidth, m_panel->wantedHeight());

    // Size changes from the keys run through the window's guard, so an error there reaches the
    // general error handler.
    const auto resize = [this](int by) { m_s.host->guarded([this, by] { setTextSize(textSize() + by); }); };
    // Live while the panel is seen, as the pedal keys are while the player panel is.
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), -1},
    };
    for (const auto &[key, step] : keys) {
        auto *shortcut = new QShortcut(key, m_panel);
        // The shortcuts belong to the panel but respond window-wide; the isVisible check below
        // limits them to while the panel is seen.
        shortcut->setContext(Qt::WindowShortcut);
        const int by = step; // a plain value, which a lambda may capture
        connect(shortcut, &QShortcut::activated, this, [this, resize, by] {
            if (m_panel->isVisible())
                resize(by);
        });
    }

    // Registered for the part's lifetime; the destructor removes it so the player never calls a
    // destroyed listener.
    m_s.player->player().addListener(this);
}

WordsPart::~WordsPart()
{
    m_s.player->player().removeListener(this);
}

QWidget *WordsPart::panel() const
{
    return m_panel;
}

void WordsPart::addMenuItems(QMenu *view)
{
    miStage = new MenuItem(m_s.window, QStringLiteral("Сцена"));
    miStage->setShortcut(QKeySequence(Qt::Key_F11));
    view->addAction(miStage);
    // F11 leaves the stage as well, whichever window takes the key.
    miStage->OnClick = [this] { onStage() ? leaveStage() : enterStage(); };
}

// ================================================================== the words of the sequence

void WordsPart::sequenceOpened()
{
    // Cleared first, so a sequence whose words fail to load shows none rather than the previous
    // sequence's words.
    m_words.reset();
    try {
        const QString path = m_s.player->FPlay;
        const PlySequence sequence = readPlyFile(path);
        m_words = loadSequenceWords(path, sequence);
    } catch (const WordsError &e) {
        // The chords play without words; the words file stays as it is.
        m_s.dialogs->message(e.message());
    } catch (const std::exception &) {
        // A sequence that cannot be read has been said by the player.
    }
    // Places the first lyric line, or none without words, which also hides or shows the panel
    // through refresh.
    sequenceRewound();
}

void WordsPart::sequenceRewound()
{
    int first = -1;
    if (m_words) {
        const auto &lines = m_words->words().lines;
        // Lines of other kinds are skipped; without any lyric line, first stays -1 and nothing is
        // shown.
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [](const WordsLine &l) { return l.kind == WordsLine::Kind::Lyrics; });
        if (it != lines.end())
            first = static_cast<int>(it - lines.begin());
    }
    showLine(first, -1);
}

void WordsPart::chordShown(const ChordLine &)
{
    // shownChord counts from 1, so k is the chord's index from 0; 0 gives -1, which matches no
    // place.
    const int k = m_s.player->player().shownChord() - 1;
    if (m_words && k >= 0 && k < m_words->chordCount()) {
        const SequenceWords::Place place = m_words->placeOf(k);
        showLine(place.line, place.chord);
        return;
    }
    // Chords outside the words leave the panel as it was; only the stage redraws, for its board
    // picture.
    if (onStage())
        refresh(); // the board changed
}

void WordsPart::showLine(int line, int marked)
{
    m_line = line;
    m_marked = marked;
    refresh();
}

void WordsPart::refresh()
{
    std::optional<WordsLine> current;
    std::optional<WordsLine> next;
    if (m_words && m_line >= 0) {
        const auto &lines = m_words->words().lines;
        // Both lines are shown as played, so a key shift changes their chord names but not the
        // stored words.
        current = played(lines[static_cast<std::size_t>(m_line)]);
        if (const std::optional<int> n = m_words->nextLyrics(m_line))
            next = played(lines[static_cast<std::size_t>(*n)]);
    }
    m_panel->setLines(current, m_marked, next);

    const bool wasVisible = !m_panel->isHidden();
    const int oldHeight = m_panel->height();
    // The size is read here, on the first refresh with words, because the settings store is made
    // after the part.
    if (m_words)
        readTextSize();
    m_panel->setGeometry(0, PanelTop, PanelWidth, m_panel->wantedHeight());
    m_panel->setVisible(m_words.has_value());
    QWidget *host = m_s.playerPanel;
    host->resize(host->width(), m_words ? std::max(OwnHeight, PanelTop + m_panel->height()) : OwnHeight);
    // layoutChanged fires only when visibility or height actually changed, not on every chord.
    if ((wasVisible != m_words.has_value() || oldHeight != m_panel->height()) && m_s.layoutChanged)
        m_s.layoutChanged();

    if (onStage()) {
        StageView::Content content;
        content.chordName = m_s.chordName ? m_s.chordName() : QString();
        content.board = m_s.board ? m_s.board() : QPixmap();
        content.current = current;
        content.marked = m_marked;
        content.next = next;
        m_stage->setContent(std::move(content));
    }
}

WordsLine WordsPart::played(const WordsLine &line) const
{
    if (!m_s.playedChord)
        return line;
    WordsLine moved = line;
    for (WordsChord &c : moved.chords) {
        // Annotations and chords not tied to a sequence chord keep their written text; the index
        // is shifted because playedChord counts chords from 1.
        if (!c.annotation && !c.chords.empty())
            c.text = m_s.playedChord(c.text, c.chords.front() + 1);
    }
    return moved;
}

int WordsPart::panelHeight() const
{
    return m_words ? m_panel->height() : 0;
}

QString WordsPart::shownText() const
{
    if (!m_words || m_line < 0)
        return {};
    const auto &lines = m_words->words().lines;
    WordsLine current = played(lines[static_cast<std::size_t>(m_line)]);
    if (m_marked >= 0 && m_marked < static_cast<int>(current.chords.size())) {
        QString &t = current.chords[static_cast<std::size_t>(m_marked)].text;
        // The sounding chord is wrapped as ">F<" before the line is turned into inline form.
        t = QLatin1Char('>') + t + QLatin1Char('<');
    }
    QString text = inlineChordLine(current);
    if (const std::optional<int> n = m_words->nextLyrics(m_line))
        text += QLatin1Char('\n') + inlineChordLine(played(lines[static_cast<std::size_t>(*n)]));
    return text;
}

// ================================================================== text size

void WordsPart::readTextSize()
{
    // Without a settings store the flag stays unset, so a later call can still read the stored
    // size.
    if (m_sizeRead || !m_s.settings)
        return;
    m_sizeRead = true;
    const int stored = m_s.settings().ReadIntValue(kTextSizeKey, DefaultTextSize);
    // A stored value out of range is pulled into 8..28: 40 becomes 28.
    m_textSize = std::clamp(stored, MinTextSize, MaxTextSize);
    m_panel->setTextSize(m_textSize);
}

int WordsPart::textSize() const
{
    return m_textSize;
}

void WordsPart::setTextSize(int points)
{
    // Read first, so a key press before any refresh steps from the stored size, not the default.
    readTextSize();
    const int size = std::clamp(points, MinTextSize, MaxTextSize);
    // At a limit, e.g. 28 with Ctrl+Plus, nothing is written or redrawn.
    if (size == m_textSize)
        return;
    m_textSize = size;
    m_panel->setTextSize(size);
    if (m_s.settings)
        m_s.settings().WriteIntValue(kTextSizeKey, size);
    refresh();
}

// ================================================================== the stage view

bool WordsPart::onStage() const
{
    return m_stage && m_stage->isVisible();
}

void WordsPart::enterStage()
{
    // Made on first entry and kept; its callbacks go through the window's guard.
    if (!m_stage) {
        m_stage = std::make_unique<StageView>();
        m_stage->onLeave = [this] { m_s.host->guarded([this] { leaveStage(); }); };
        m_stage->onPedal = [this] {
            m_s.host->guarded([this] {
                QPushButton *play = m_s.player->btPlay;
                // The pedal starts playback only in player mode and only while "Пуск!" is enabled.
                if (m_s.host->playerMode() && play->isEnabled())
                    play->click();
            });
        };
    }
    // The screen the window is on, whole, also where no window manager makes it full screen.
    if (const QScreen *screen = m_s.window->screen())
        m_stage->setGeometry(screen->geometry());
    m_stage->showFullScreen();
    m_stage->activateWindow();
    m_stage->setFocus();
    // onStage is now true, so refresh fills the stage with the current chord, board and lines.
    refresh();
}

void WordsPart::leaveStage()
{
    // Safe to call when the stage was never made or is already hidden.
    if (!m_stage || !m_stage->isVisible())
        return;
    m_stage->hide();
    // Focus goes back to the main window so its keys work again.
    m_s.window->activateWindow();
}
