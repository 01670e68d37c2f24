// The end of the desktop session and the termination signals: the window's
// settings and the help window's are saved as a close saves them, nothing is
// asked and the media player is left alone.
#include "controls.h"
#include "playerpart.h"
#include "signalbridge.h"
#include "testsupport.h"
#include "tfmhelp.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

// The value of key in section of an INI file, as text.
QString iniValue(const QString &path, const QString &section, const QString &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    QString current;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            current = line.mid(1, line.size() - 2);
        else if (current == section && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("<none>");
}

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT
private slots:
    void signalSavesLikeAClose_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM (log-out)") << SIGTERM;
        QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
        QTest::newRow("SIGHUP (terminal gone)") << SIGHUP;
    }

    void signalSavesLikeAClose()
    {
        QFETCH(int, signalNumber);
        WindowFixture f;
        const QString ini = f.data.filePath(QStringLiteral("sp.ini"));
        ScriptedDialogs &dialogs = f.dialogs;
        RecordingSound &sound = f.sound;
        {
            TfmMain &w = f.shown();
            // The sound is on: a close would ask whether to close the media player.
            w.miPlayerClick();
            w.playerPart().cbSound->assignChecked(true);
            w.miDefClick();
            QTest::mouseClick(w.ui.sbE, Qt::LeftButton);
            w.ui.rgCap->assignIndex(2);
            w.sbHelpClick();
            QVERIFY(w.fmHelp->isVisible());
            sound.calls.clear();
            dialogs.log.clear();

            int ended = 0;
            SignalBridge bridge({SIGTERM, SIGINT, SIGHUP});
            QVERIFY(bridge.isActive());
            connect(&bridge, &SignalBridge::received, &w, [&](int n) {
                QCOMPARE(n, signalNumber);
                w.sessionEnd();
                ++ended;
            });
            QVERIFY(!QFile::exists(ini));
            QCOMPARE(::raise(signalNumber), 0); // the process lives on: the bridge caught it
            QTRY_COMPARE(ended, 1);

            QCOMPARE(iniValue(ini, QStringLiteral("Main"), QStringLiteral("shift1")), QStringLiteral("4"));
            QCOMPARE(iniValue(ini, QStringLiteral("Main"), QStringLiteral("cap")), QStringLiteral("2"));
            QCOMPARE(iniValue(ini, QStringLiteral("Main"), QStringLiteral("rgCap_ItemIndex")), QStringLiteral("2"));
            QCOMPARE(iniValue(ini, QStringLiteral("Main"), QStringLiteral("sbE_Down")), QStringLiteral("True"));
            QCOMPARE(iniValue(ini, QStringLiteral("Main"), QStringLiteral("miDef_Checked")), QStringLiteral("True"));
            // Nothing asked, and the media player was not told anything.
            QCOMPARE(dialogs.log, QStringList{});
            QCOMPARE(sound.calls, QStringList{});
        }
        // As after a close, the help window that was still open saves its
        // place when it goes.
        f.destroyWindow();
        QCOMPARE(iniValue(ini, QStringLiteral("Help"), QStringLiteral("Visible")), QStringLiteral("1"));
        QCOMPARE(dialogs.log, QStringList{});
        QCOMPARE(sound.calls, QStringList{});
    }

    void theCloseThatFollowsAsksNothing()
    {
        // Quitting closes the windows after the session's end has saved: that
        // close must neither ask about the media player (a question nobody
        // answers would keep the program from ending) nor tell it anything.
        WindowFixture f;
        TfmMain &w = f.shown();
        w.miPlayerClick();
        w.playerPart().cbSound->assignChecked(true);
        f.sound.calls.clear();
        f.dialogs.log.clear();
        f.dialogs.confirmAnswers.push_back(true); // a question would be answered Yes
        w.sessionEnd();
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QCOMPARE(f.dialogs.log, QStringList{});
        QCOMPARE(f.sound.calls, QStringList{});
        QVERIFY(QFile::exists(f.data.filePath(QStringLiteral("sp.ini"))));
    }

    void aSaveThatFailsAsksNothing()
    {
        // A settings file that cannot be written: at a close the box says
        // so; at the end of the session nobody could answer it, so the
        // message goes to the error output and nothing waits.
        WindowFixture f;
        QVERIFY(QDir(f.data.path()).mkdir(QStringLiteral("sp.ini")));
        ScriptedDialogs &dialogs = f.dialogs;
        {
            TfmMain &w = f.shown();
            w.sbHelpClick();
            dialogs.log.clear();
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to write to .*sp\\.ini")));
            w.sessionEnd();
            QCOMPARE(dialogs.log, QStringList{});
            // The saves at destruction (the help window's, then the main
            // window's again, as the first one failed) fail alike and are
            // not told again: QTest fails on any further warning.
        }
        f.destroyWindow();
        QCOMPARE(dialogs.log, QStringList{});
    }

    void afterTheBridgeTheDefaultActionIsBack()
    {
        {
            const SignalBridge bridge({SIGHUP});
            QVERIFY(bridge.isActive());
            struct sigaction current = {};
            QCOMPARE(::sigaction(SIGHUP, nullptr, &current), 0);
            QVERIFY(current.sa_handler != SIG_DFL);
        }
        struct sigaction current = {};
        QCOMPARE(::sigaction(SIGHUP, nullptr, &current), 0);
        QVERIFY(current.sa_handler == SIG_DFL);
    }
};

QTEST_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
