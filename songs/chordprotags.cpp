/*
 * Maps ChordPro directive names, long or short, to tags through one table, and splits a trimmed
 * "{name-selector: value}" line into a Directive. directiveOf lowers the name, cuts off and
 * evaluates a selector after the first dash, looks the rest up with tagOfName, and keeps the value
 * as a view into the caller's line, so that line must outlive the Directive.
 */
#include "chordprotags.h"

#include "sheeterror.h"

#include <array>

namespace chordpro {

namespace {

// Short forms and section stay empty views where a row has none; section is set only on start_of
// and end_of rows.
struct Row {
    Tag tag;
    QStringView name;
    std::array<QStringView, 2> shortForms; // empty where there are fewer
    QStringView section;                   // StartOf/EndOf
};

// One row a directive, as the sheets write it.
constexpr Row Rows[] = {
    {Tag::Title, u"title", {u"t"}, {}},
    {Tag::Subtitle, u"subtitle", {u"st", u"su"}, {}},
    {Tag::Artist, u"artist", {}, {}},
    {Tag::Capo, u"capo", {}, {}},
    {Tag::Tempo, u"tempo", {}, {}},
    {Tag::Time, u"time", {}, {}},
    {Tag::Key, u"key", {}, {}},
    {Tag::Transpose, u"transpose", {}, {}},
    {Tag::NewSong, u"new_song", {u"ns"}, {}},
    {Tag::Comment, u"comment", {u"c"}, {}},
    {Tag::CommentItalic, u"comment_italic", {u"ci"}, {}},
    {Tag::CommentBox, u"comment_box", {u"cb"}, {}},
    {Tag::Chorus, u"chorus", {}, {}},
    {Tag::StartOf, u"start_of_chorus", {u"soc"}, Chorus},
    {Tag::EndOf, u"end_of_chorus", {u"eoc"}, Chorus},
    {Tag::StartOf, u"start_of_verse", {u"sov"}, Verse},
    {Tag::EndOf, u"end_of_verse", {u"eov"}, Verse},
    {Tag::StartOf, u"start_of_bridge", {u"sob"}, Bridge},
    {Tag::EndOf, u"end_of_bridge", {u"eob"}, Bridge},
    {Tag::StartOf, u"start_of_grid", {u"sog"}, Grid},
    {Tag::EndOf, u"end_of_grid", {u"eog"}, Grid},
    {Tag::StartOf, u"start_of_tab", {u"sot"}, Tab},
    {Tag::EndOf, u"end_of_tab", {u"eot"}, Tab},
    {Tag::Define, u"define", {}, {}},
    {Tag::TimingExact, u"x_virsalon_timing", {}, {}},
    {Tag::ChordsExact, u"x_virsalon_chords", {}, {}},
    {Tag::WordsAt, u"x_virsalon_at", {}, {}},
    {Tag::Naming, u"x_virsalon_naming", {}, {}},
};

constexpr QStringView StartPrefix = u"start_of_";
constexpr QStringView EndPrefix = u"end_of_";

// This program is a guitar.
constexpr QStringView OurSelector = u"guitar";

bool selectorHolds(QStringView selector)
{
    bool negated = false;
    if (selector.endsWith(u'!')) {
        negated = true;
        selector.chop(1);
    } else if (selector.startsWith(u'!')) {
        negated = true;
        selector = selector.mid(1);
    }
    const bool ours = selector.compare(OurSelector, Qt::CaseInsensitive) == 0;
    // Negation flips the match: "ukulele!" gives ours false and negated true, so it holds.
    return ours != negated;
}

} // namespace

std::optional<int> transposeSemitones(QStringView value)
{
    value = value.trimmed();
    // One trailing s, f or k, in either case, is dropped before the number is read.
    if (!value.isEmpty() && QStringView(u"sfkSFK").contains(value.back()))
        value.chop(1);
    bool ok = false;
    const int semitones = value.toInt(&ok);
    return ok ? std::optional<int>(semitones) : std::nullopt;
}

TagOfName tagOfName(QStringView name)
{
    for (const Row &row : Rows) {
        // Rows are tried in table order and the first match wins; the second short form counts
        // only when the row has one.
        if (row.name == name || row.shortForms[0] == name || (!row.shortForms[1].isEmpty() && row.shortForms[1] == name))
            return {row.tag, row.section.toString()};
    }
    // Any other section: {start_of_intermezzo} … {end_of_intermezzo}.
    if (name.startsWith(StartPrefix) && name.size() > StartPrefix.size())
        return {Tag::StartOf, name.mid(StartPrefix.size()).toString()};
    // As with start_of_ above, the bare prefix "end_of_" names no section and falls through to
    // Other.
    if (name.startsWith(EndPrefix) && name.size() > EndPrefix.size())
        return {Tag::EndOf, name.mid(EndPrefix.size()).toString()};
    return {};
}

std::optional<Directive> directiveOf(QStringView l, int line)
{
    if (!l.startsWith(u'{'))
        return std::nullopt;
    // A line that opens a brace must close it on the same line; line is the number the error
    // reports.
    if (!l.endsWith(u'}'))
        throw SheetImportError(QStringLiteral("Строка %1: директива не закрыта скобкой «}»").arg(line), line);
    const QStringView body = l.mid(1, l.size() - 2).trimmed();
    qsizetype split = 0;
    // The name ends at the first ":" or blank, so "{title My Song}" reads name "title" and value
    // "My Song".
    while (split < body.size() && body[split] != u':' && !body[split].isSpace())
        ++split;
    Directive d;
    QString name = body.left(split).toString().toLower();
    // "start_of_verse-guitar": the selector after the dash.
    if (const qsizetype dash = name.indexOf(u'-'); dash > 0) {
        d.selected = selectorHolds(QStringView(name).mid(dash + 1));
        name.truncate(dash);
    }
    TagOfName t = tagOfName(name);
    d.tag = t.tag;
    d.section = std::move(t.section);
    d.name = std::move(name);
    QStringView value = body.mid(split);
    // Only one leading ":" is dropped; the rest is trimmed.
    if (value.startsWith(u':'))
        value = value.mid(1);
    d.value = value.trimmed();
    return d;
}

} // namespace chordpro
