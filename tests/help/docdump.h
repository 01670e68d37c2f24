/*
 * Flattens a QTextDocument into one string so that tests can compare whole documents with a single
 * QCOMPARE and see the difference in the failure message. It walks the blocks in order. For each
 * block it writes tags taken from the block format, then each text fragment, wrapped in braces
 * only when its character format has something to show. The result is pure output: the document is
 * only read, and the same document always gives the same string.
 */
#pragma once

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextOption>

// A compact picture of a document, so that a failing comparison shows the whole
// text with its formatting:
//   blocks are joined by "¶", a line break shows as "↵", a tab as "⇥";
//   a block with a paragraph format begins "[c]" (centred), "[r]", "[j]" and
//   "[li20,ri0,fi-10,sb0,sa5]" (margins and first-line indent in pixels),
//   "[tabs96,192r]" (tab stops in pixels: left, r right, c centre, d decimal);
//   a fragment with a character format shows as "{b,i,u,s,12pt,#rrggbb,
//   bg#rrggbb,sup,sub,serif|sans|mono|cursive|decor,Family:text}" (the
//   family class of the font, then its name), plain text as it is.
inline QString dumpDocument(const QTextDocument &doc)
{
    QStringList blocks;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString out;
        const QTextBlockFormat bf = block.blockFormat();
        // Horizontal centring is tested first, and left alignment gets no tag, so a plain
        // left-aligned block starts straight with its text.
        if (bf.alignment() & Qt::AlignHCenter)
            out += QStringLiteral("[c]");
        else if (bf.alignment() & Qt::AlignRight)
            out += QStringLiteral("[r]");
        else if (bf.alignment() & Qt::AlignJustify)
            out += QStringLiteral("[j]");
        // Either all five values print or none do; a block with only a 5-pixel space after it
        // still shows "[li0,ri0,fi0,sb0,sa5]".
        if (bf.leftMargin() != 0 || bf.rightMargin() != 0 || bf.textIndent() != 0
            || bf.topMargin() != 0 || bf.bottomMargin() != 0)
            out += QStringLiteral("[li%1,ri%2,fi%3,sb%4,sa%5]")
                       .arg(bf.leftMargin())
                       .arg(bf.rightMargin())
                       .arg(bf.textIndent())
                       .arg(bf.topMargin())
                       .arg(bf.bottomMargin());
        // Tab stops print in list order with no sorting, so expected strings must list them as the
        // format stores them.
        const QList<QTextOption::Tab> tabs = bf.tabPositions();
        if (!tabs.isEmpty()) {
            QStringList stops;
            for (const QTextOption::Tab &tab : tabs) {
                QString stop = QString::number(tab.position);
                // A left tab gets no suffix, so "96" alone is a left stop at 96 pixels.
                if (tab.type == QTextOption::RightTab)
                    stop += QLatin1Char('r');
                else if (tab.type == QTextOption::CenterTab)
                    stop += QLatin1Char('c');
                else if (tab.type == QTextOption::DelimiterTab)
                    stop += QLatin1Char('d');
                stops << stop;
            }
            out += QStringLiteral("[tabs") + stops.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QString text = fragment.text();
            // Only U+2028 becomes "↵"; paragraph breaks never reach a fragment, because they
            // separate blocks and become "¶" at the end.
            text.replace(QChar::LineSeparator, QStringLiteral("↵"));
            text.replace(QLatin1Char('\t'), QStringLiteral("⇥"));
            const QTextCharFormat cf = fragment.charFormat();
            QStringList tags;
            // The test is at or above bold weight, so demi-bold text gets no "b".
            if (cf.fontWeight() >= QFont::Bold)
                tags << QStringLiteral("b");
            if (cf.fontItalic())
                tags << QStringLiteral("i");
            if (cf.fontUnderline())
                tags << QStringLiteral("u");
            if (cf.fontStrikeOut())
                tags << QStringLiteral("s");
            // hasProperty keeps sizes, colours and hints inherited from the document default out
            // of the picture; only values set on the fragment itself show.
            if (cf.hasProperty(QTextFormat::FontPointSize))
                tags << QStringLiteral("%1pt").arg(cf.fontPointSize());
            if (cf.hasProperty(QTextFormat::ForegroundBrush))
                tags << cf.foreground().color().name();
            if (cf.hasProperty(QTextFormat::BackgroundBrush))
                tags << QStringLiteral("bg") + cf.background().color().name();
            if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                tags << QStringLiteral("sup");
            if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript)
                tags << QStringLiteral("sub");
            if (cf.hasProperty(QTextFormat::FontStyleHint)) {
                switch (cf.fontStyleHint()) {
                case QFont::Serif: tags << QStringLiteral("serif"); break;
                case QFont::SansSerif: tags << QStringLiteral("sans"); break;
                case QFont::TypeWriter: tags << QStringLiteral("mono"); break;
                case QFont::Cursive: tags << QStringLiteral("cursive"); break;
                case QFont::Decorative: tags << QStringLiteral("decor"); break;
                // Any other hint shows as its number, so an unexpected hint still makes the
                // comparison fail visibly.
                default: tags << QStringLiteral("hint%1").arg(cf.fontStyleHint()); break;
                }
            }
            const QVariant families = cf.property(QTextFormat::FontFamilies);
            if (families.isValid())
                tags << families.toStringList().join(QLatin1Char('/'));
            // Tags follow this fixed order, so a bold 12-point fragment "x" always prints as
            // "{b,12pt:x}" and never as "{12pt,b:x}".
            if (tags.isEmpty())
                out += text;
            else
                out += QLatin1Char('{') + tags.join(QLatin1Char(',')) + QLatin1Char(':') + text
                       + QLatin1Char('}');
        }
        blocks << out;
    }
    // An empty block adds an empty entry, so blocks "a", "" and "b" give "a¶¶b".
    return blocks.join(QStringLiteral("¶"));
}
