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
    void headerIntervalsReadBackUnchanged();
};

void TestTempoText::written_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    // Whole and fractional seconds come from milliseconds: 1500 ms is 1.5 s, and the trailing
    // zeros are not written, as the next row shows for 2000 ms.
    QTest::newRow("1500") << 1500 << "C" << "1.5";
    QTest::newRow("2000-no-decimals") << 2000 << "C" << "2";
    QTest::newRow("250") << 250 << "C" << "0.25";
    QTest::newRow("1-ms") << 1 << "C" << "0.001";
    QTest::newRow("zero") << 0 << "C" << "0";
    // 2147483647 ms, the largest int, is 2147483.647 s; en_US would group the whole part with
    // commas, but the field's text keeps no group separator.
    QTest::newRow("no-group-separator") << 2147483647 << "en_US" << "2147483.647";
    // ru_RU and de_DE use a comma as decimal separator, so the same 1500 ms becomes 1,5.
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
    // Beyond three decimals the value is rounded, not cut: 1.2349 s is 1234.9 ms, which rounds to
    // 1235.
    QTest::newRow("fourth-decimal-rounded") << "1.2349" << "C" << 1235;
    QTest::newRow("double-just-below-a-whole-ms") << "1.005" << "C" << 1005;
    // 0.0005 s is exactly half a millisecond and rounds up to 1.
    QTest::newRow("half-a-ms-rounds-up") << "0.0005" << "C" << 1;
    QTest::newRow("leading-separator") << ".5" << "C" << 500;
    QTest::newRow("trailing-separator") << "5." << "C" << 5000;
    QTest::newRow("zero") << "0" << "C" << 0;
    // 99999 s times 1000 is 99999000 ms, still inside a 32-bit int.
    QTest::newRow("largest-typed") << "99999" << "C" << 99999000;
    QTest::newRow("empty") << "" << "C" << -1;
    QTest::newRow("lone-separator") << "." << "C" << -1;
    QTest::newRow("lone-minus") << "-" << "C" << -1;
    QTest::newRow("lone-plus") << "+" << "C" << -1;
    QTest::newRow("letter") << "x" << "C" << -1;
    QTest::newRow("point-in-comma-locale") << "0.75" << "ru_RU" << -1;
    QTest::newRow("comma-in-point-locale") << "0,75" << "C" << -1;
    // Only the locale's decimal separator is accepted: the en_US group separator in 1,000 makes
    // the text unreadable.
    QTest::newRow("group-separator") << "1,000" << "en_US" << -1;
    // 9999999 s is 9999999000 ms, past 2147483647, so the text is refused instead of wrapping.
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
    // A negative expected value is the sentinel for text that must give std::nullopt.
    if (ms < 0)
        QCOMPARE(got, std::nullopt);
    else
        QCOMPARE(got, std::optional<int>(ms));
}

void TestTempoText::headerIntervalsReadBackUnchanged()
{
    // A header interval written into the field reads back unchanged, also
    // where the double of the text lies just below the whole millisecond
    // (1005 ms is 1.00499999… s): nothing plays a millisecond short.
    for (const char *name : {"C", "ru_RU", "de_DE"}) {
        const QLocale locale(QString::fromLatin1(name));
        // Every millisecond from 0 to 10 s, in each of the three locales, must survive secondsText
        // followed by millisecondsFromText.
        for (int ms = 0; ms <= 10000; ++ms) {
            const auto back = millisecondsFromText(secondsText(ms, locale), locale);
            QVERIFY(back.has_value());
            QCOMPARE(*back, ms);
        }
    }
}

QTEST_GUILESS_MAIN(TestTempoText)
#include "tst_tempotext.moc"
