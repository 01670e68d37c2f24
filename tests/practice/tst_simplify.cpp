// The plain triad of every chord type of the library, and its number in the
// library's own name list.

#include "chordtypes.h"
#include "simplify.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestSimplify : public QObject {
    Q_OBJECT

private slots:
    void triads_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("triad");
        const std::pair<const char *, const char *> rows[] = {
            {"maj", "maj"},   {"m", "m"},         {"7", "maj"},       {"maj7", "maj"},     {"m7", "m"},
            {"6", "maj"},     {"m6", "m"},        {"9", "maj"},       {"m9", "m"},         {"maj9", "maj"},
            {"add9", "maj"},  {"m(add9)", "m"},   {"sus2", "sus2"},   {"sus4", "sus4"},    {"7sus4", "sus4"},
            {"9sus4", "sus4"}, {"dim", "dim"},    {"dim7", "dim"},    {"m7b5", "dim"},     {"aug", "aug"},
            {"7b5", "maj"},   {"7#5", "aug"},     {"7b9", "maj"},     {"7#9", "maj"},      {"11", "sus4"},
            {"m11", "m"},     {"13", "maj"},      {"m13", "m"},       {"6/9", "maj"},      {"m(maj7)", "m"},
            {"5", "5"},       {"7sus2", "sus2"},  {"m6/9", "m"},      {"maj7#11", "maj"},  {"maj7#5", "aug"},
            {"add11", "maj"}, {"13b9", "maj"},    {"maj13", "maj"},   {"9#11", "maj"},     {"9#5", "aug"},
            {"m(maj9)", "m"}, {"13sus4", "sus4"},
            // Types 43 on.
            {"7#11", "maj"},  {"7b13", "maj"},    {"7#5#9", "aug"},   {"7b5b9", "maj"},    {"7#5b9", "aug"},
            {"13#11", "maj"}, {"13#9", "maj"},    {"9b5", "maj"},     {"m7#5", "m"},       {"m(add11)", "m"},
            {"m(b6)", "m"},   {"maj7sus2", "sus2"}, {"7sus4(b9)", "sus4"}, {"m9b5", "dim"}, {"dim(maj7)", "dim"},
            {"11b9", "sus4"}, {"sus2sus4", "sus4"}, {"6sus4", "sus4"}, {"m7b9", "m"},
        };
        for (const auto &[type, triad] : rows)
            QTest::newRow(type) << QString::fromLatin1(type) << QString::fromLatin1(triad);
    }
    void triads()
    {
        QFETCH(QString, type);
        QFETCH(QString, triad);
        const ChordType *t = findChordType(type);
        QVERIFY(t != nullptr);
        QCOMPARE(QString::fromLatin1(practice::triadSymbol(*t)), triad);
    }

    void everyTypeOfTheTableHasARow()
    {
        // A chord type added to the table must be given its triad above.
        QCOMPARE(chordTypes().size(), size_t(61));
    }

    void libraryNumbers()
    {
        // The library's own order: a type's triad is found by its name.
        const QStringList names{u"maj"_s, u"m"_s, u"7"_s, u"m7b5"_s, u"dim"_s, u"sus4"_s, u"7sus4"_s, u"X"_s};
        QCOMPARE(practice::simplifiedType(names, 3), 1); // 7 → maj
        QCOMPARE(practice::simplifiedType(names, 4), 5); // m7b5 → dim
        QCOMPARE(practice::simplifiedType(names, 7), 6); // 7sus4 → sus4
        QCOMPARE(practice::simplifiedType(names, 8), 8); // unknown: itself
        QCOMPARE(practice::simplifiedType(QStringList{u"7"_s}, 1), 1); // no triad in the library: itself
    }
};

QTEST_GUILESS_MAIN(TestSimplify)
#include "tst_simplify.moc"
