/*
 * Runs the chord-search field on the identify panel. The constructor places a label, the field and
 * a result line, and wires Enter to find through the host's guard. find reads the name list and
 * creates the finder only once. It then hands a library chord to chooseChord or built voicings to
 * showBuiltChord, and keeps the finder's message. The window calls chordShown after each draw; it
 * sets the caption from the chord browser, and showLine joins caption and message into the result
 * line.
 */
#include "findpart.h"

#include "chordbrowser.h"
#include "chordfinder.h"
#include "controls.h"
#include "guitar.h"
#include "namelist.h"
#include "windowhost.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

FindPart::FindPart(QWidget *panel, WindowHost &host, const chords::ChordBrowser &browser)
    : m_host(host), m_browser(browser)
{
    auto *label = new QLabel(QStringLiteral("Найти аккорд:"), panel);
    label->move(FieldLeft, FieldTop + 4);
    label->adjustSize();
    edFind = new QLineEdit(panel);
    // The field starts 96 px right of the label and ends at FieldLeft + FieldWidth: 184 + 289 =
    // 473, which gives a width of 473 − 280 = 193.
    const int fieldLeft = FieldLeft + 96;
    edFind->setGeometry(fieldLeft, FieldTop, FieldLeft + FieldWidth - fieldLeft, 24);
    edFind->setAccessibleName(QStringLiteral("Найти аккорд"));
    edFind->setToolTip(QStringLiteral("Обозначение аккорда, например F#m7b5, Cadd9/G, H7"));
    label->setBuddy(edFind);
    lbFound = new QLabel(panel);
    lbFound->setGeometry(FieldLeft, FieldTop + 27, FieldWidth, 20);
    lbFound->setAccessibleName(QStringLiteral("Найденный аккорд"));

    connect(edFind, &QLineEdit::returnPressed, this, [this] {
        // The text is taken when Enter is pressed, before the guarded call runs.
        const QString text = edFind->text();
        m_host.guarded([this, text] { find(text); });
    });
    // A message about the text goes once the text changes.
    connect(edFind, &QLineEdit::textEdited, this, [this] {
        // While built voicings are captioned, the "no playable shape" message still describes the
        // chord on the board, so only other messages are cleared.
        if (m_caption.isEmpty() || m_message != chords::noPlayableShapeText()) {
            m_message.clear();
            showLine();
        }
    });
}

FindPart::~FindPart() = default;

void FindPart::addMenuItems(QMenu *edit)
{
    miFind = new MenuItem(edit, QStringLiteral("Найти аккорд…"));
    miFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    miFind->OnClick = [this] { miFindClick(); };
    edit->addAction(miFind);
}

void FindPart::miFindClick()
{
    if (m_host.playerMode())
        m_host.enterIdentifyMode(); // the field belongs to the dictionary
    if (uncover)
        uncover();
    edFind->setFocus(Qt::ShortcutFocusReason);
    edFind->selectAll();
}

void FindPart::find(const QString &text)
{
    // The name list is read from the start folder once; every later find reuses this finder.
    if (!m_finder) {
        const QDir home(m_host.startFolder());
        m_finder = std::make_unique<chords::ChordFinder>(loadNameList(home.filePath(QStringLiteral("cnamshrt.crd"))));
    }
    const chords::FoundChord found = m_finder->find(text);
    switch (found.kind) {
    case chords::FoundChord::Kind::Refused:
        m_message = found.message;
        break;
    case chords::FoundChord::Kind::Library:
        m_message.clear();
        m_host.chooseChord(found.letter, found.accidental, found.type - 1);
        break;
    case chords::FoundChord::Kind::Generated: {
        if (found.variants.empty()) {
            // Nothing to draw: the board stays as it was.
            m_message = chords::noPlayableShapeText();
            break;
        }
        chords::BuiltChord chord;
        const QString trimmed = text.trimmed();
        // The shown name has any Cyrillic look-alike letters turned into their Latin forms.
        chord.name = hasCyrillicLookalikes(trimmed) ? latinLookalikes(trimmed) : trimmed;
        // A letter with no semitone value shifts by 0.
        chord.shift1 = guitar::semitonesOf(found.letter).value_or(0);
        chord.shift2 = found.accidental;
        chord.variants = found.variants;
        m_host.showBuiltChord(chord);
        m_message = found.message;
        break;
    }
    }
    showLine();
}

void FindPart::chordShown()
{
    if (m_browser.showsBuilt()) {
        m_caption = chords::builtCaption();
    } else {
        m_caption.clear();
        if (m_message == chords::noPlayableShapeText())
            m_message.clear(); // it spoke of the built chord
    }
    showLine();
}

void FindPart::showLine()
{
    QString line = m_caption;
    // With both parts present the line reads "caption — message"; with only one, that part alone.
    if (!m_message.isEmpty())
        line = line.isEmpty() ? m_message : line + QStringLiteral(" — ") + m_message;
    lbFound->setText(line);
}
