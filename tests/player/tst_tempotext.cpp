// The interval field's text: seconds with the locale's decimal separator.

#include "tempotext.h"

#include <QTest>

class TestTempoText : public QObject {
    Q_OBJECT

private slots:
    void written_data();
    void written();
    void read_data();
    void read();
    void headerValuesThatComeBackLower();
};

void TestTempoText::written_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("1500") << 1500 << "C" << "1.5";
    QTest::newRow("2000-no-decimals") << 2000 << "C" << "2";
    QTest::newRow("250") << 250 << "C" << "0.25";
    QTest::newRow("1-ms") << 1 << "C" << "0.001";
    QTest::newRow("zero") << 0 << "C" << "0";
    QTest::newRow("no-group-separator") << 2147483647 << "en_US" << "2147483.647";
    QTest::newRow("comma-locale") << 1500 << "ru_RU" << "1,5";
    QTest::newRow("comma-locale-no-group-separator") << 1234567 << "ru_RU" << "1234,567";
    QTest::newRow("german") << 750 << "de_DE" << "0,75";
}

void TestTempoText::written()
{
    QFETCH(int, ms);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(secondsText(ms, QLocale(locale)), text);
}

void TestTempoText::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("ms"); // -1: not a number

    QTest::newRow("point") << "0.75" << "C" << 750;
    QTest::newRow("comma") << "0,75" << "ru_RU" << 750;
    QTest::newRow("whole-seconds") << "2" << "C" << 2000;
    QTest::newRow("three-decimals") << "1.234" << "C" << 1234;
    QTest::newRow("fourth-decimal-truncated") << "1.2349" << "C" << 1234;
    QTest::newRow("truncated-not-rounded") << "1.005" << "C" << 1004;
    QTest::newRow("leading-separator") << ".5" << "C" << 500;
    QTest::newRow("trailing-separator") << "5." << "C" << 5000;
    QTest::newRow("zero") << "0" << "C" << 0;
    QTest::newRow("largest-typed") << "99999" << "C" << 99999000;
    QTest::newRow("empty") << "" << "C" << -1;
    QTest::newRow("lone-separator") << "." << "C" << -1;
    QTest::newRow("lone-minus") << "-" << "C" << -1;
    QTest::newRow("lone-plus") << "+" << "C" << -1;
    QTest::newRow("letter") << "x" << "C" << -1;
    QTest::newRow("point-in-comma-locale") << "0.75" << "ru_RU" << -1;
    QTest::newRow("comma-in-point-locale") << "0,75" << "C" << -1;
    QTest::newRow("group-separator") << "1,000" << "en_US" << -1;
    QTest::newRow("too-big-for-32-bits") << "9999999" << "C" << -1;
    QTest::newRow("infinity") << "inf" << "C" << -1;
    QTest::newRow("not-a-number") << "nan" << "C" << -1;
}

void TestTempoText::read()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(int, ms);
    const auto got = millisecondsFromText(text, QLocale(locale));
    if (ms < 0)
        QCOMPARE(got, std::nullopt);
    else
        QCOMPARE(got, std::optional<int>(ms));
}

void TestTempoText::headerValuesThatComeBackLower()
{
    // Writing a header interval into the field and reading it back loses a
    // millisecond where the double of the text lies just below it: the field
    // keeps the old program's rule of truncating.
    QCOMPARE(millisecondsFromText(secondsText(1005, QLocale::c()), QLocale::c()), std::optional<int>(1004));
    int lower = 0;
    for (int ms = 0; ms <= 10000; ++ms) {
        const auto back = millisecondsFromText(secondsText(ms, QLocale::c()), QLocale::c());
        QVERIFY(back.has_value());
        QVERIFY(*back == ms || *back == ms - 1);
        lower += *back != ms ? 1 : 0;
    }
    QCOMPARE(lower, 95);
}

QTEST_GUILESS_MAIN(TestTempoText)
#include "tst_tempotext.moc"
