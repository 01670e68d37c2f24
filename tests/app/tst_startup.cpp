// Start-up outside the window: the command line, and the choice and
// preparation of the folder the program runs in.
#include "commandline.h"
#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromUtf8(w);
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A scratch machine: an installed copy of the data beside a program in
// <root>/usr/bin, a home folder, and an empty folder to start in.
struct Machine {
    QTemporaryDir root;
    QString programDir() const { return root.filePath(QStringLiteral("usr/bin")); }
    QString installed() const { return root.filePath(QStringLiteral("usr/share/virsalon")); }
    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString start() const { return root.filePath(QStringLiteral("start")); }

    Machine()
    {
        QDir().mkpath(programDir());
        QDir().mkpath(home());
        QDir().mkpath(start());
        writeFile(installed() + QStringLiteral("/01.crd"), "installed shapes");
        writeFile(installed() + QStringLiteral("/help.rtf"), "installed help");
        writeFile(installed() + QStringLiteral("/01.ply"), "500\r\n");
        // A build's data folder may hold the settings of a run: never copied.
        writeFile(installed() + QStringLiteral("/sp.ini"), "[Main]\r\n");
    }

    DataFolderSetup setup() const
    {
        DataFolderSetup s;
        s.startDir = start();
        s.programDir = programDir();
        s.home = home();
        s.xdgDataDirs = root.filePath(QStringLiteral("nowhere"));
        return s;
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("dataDir"); // "-": none

        using A = CommandLine::Action;
        QTest::newRow("nothing: run") << QStringList{} << A::Run << QStringLiteral("-");
        QTest::newRow("--data DIR") << words({"--data", "songs"}) << A::Run << QStringLiteral("songs");
        QTest::newRow("--data=DIR") << words({"--data=/x/y"}) << A::Run << QStringLiteral("/x/y");
        QTest::newRow("--help") << words({"--help"}) << A::Help << QStringLiteral("-");
        QTest::newRow("-h") << words({"-h"}) << A::Help << QStringLiteral("-");
        QTest::newRow("--version") << words({"--version"}) << A::Version << QStringLiteral("-");
        QTest::newRow("-v") << words({"-v"}) << A::Version << QStringLiteral("-");
        QTest::newRow("help wins over data") << words({"--data", "d", "--help"}) << A::Help
                                             << QStringLiteral("-");
        QTest::newRow("Qt's options are no mistake")
            << words({"-platform", "offscreen", "--version"}) << A::Version << QStringLiteral("-");
        QTest::newRow("unknown option") << words({"--bogus"}) << A::Error << QStringLiteral("-");
        QTest::newRow("--data without its folder") << words({"--data"}) << A::Error << QStringLiteral("-");
        QTest::newRow("--data twice") << words({"--data", "a", "--data", "b"}) << A::Error
                                      << QStringLiteral("-");
        QTest::newRow("--data empty") << words({"--data="}) << A::Error << QStringLiteral("-");
        QTest::newRow("a stray argument") << words({"song.ply"}) << A::Error << QStringLiteral("-");
        QTest::newRow("--import with -o") << words({"--data", "d", "--import", "s.cho", "-o", "s.ply"}) << A::Song
                                          << QStringLiteral("d");
        QTest::newRow("--export with --output") << words({"--export", "s.ply", "--output=s.cho"}) << A::Song
                                                << QStringLiteral("-");
        QTest::newRow("--import without -o") << words({"--import", "s.cho"}) << A::Error << QStringLiteral("-");
        QTest::newRow("-o alone") << words({"-o", "s.ply"}) << A::Error << QStringLiteral("-");
        QTest::newRow("--import and --export") << words({"--import", "a", "--export", "b", "-o", "c"}) << A::Error
                                               << QStringLiteral("-");
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, dataDir);

        const CommandLine line = parseCommandLine(QStringList{QStringLiteral("virsalon")} + arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.dataDir.value_or(QStringLiteral("-")), dataDir);
        QCOMPARE(line.error.isEmpty(), action != CommandLine::Action::Error);
        if (action == CommandLine::Action::Song) {
            // What the song commands get: the command, its file, -o and the output.
            QCOMPARE(line.songArguments.size(), 4);
            QVERIFY(arguments.contains(line.songArguments[0]));
            QCOMPARE(line.songArguments[2], QStringLiteral("-o"));
            QVERIFY(line.songArguments[3].startsWith(QStringLiteral("s.")));
        }

        // What needs no window is decided from argv the same way.
        std::vector<QByteArray> bytes{QByteArray("virsalon")};
        for (const QString &a : arguments)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        QCOMPARE(needsNoWindow(int(argv.size()), argv.data()), action != CommandLine::Action::Run);
    }

    void usageNamesEveryOption()
    {
        const QString usage = usageText(QStringLiteral("/usr/bin/virsalon"));
        QVERIFY(usage.startsWith(QStringLiteral("Использование: virsalon ")));
        for (const char *option : {"--data", "--help", "--version", "--import", "--export"})
            QVERIFY2(usage.contains(QLatin1String(option)), option);
        QVERIFY(QRegularExpression(QStringLiteral("^virsalon [0-9]+(\\.[0-9]+)+\\n$"))
                    .match(versionText())
                    .hasMatch());
    }

    void folderWithShapeFileIsUsedAsItIs()
    {
        Machine m;
        writeFile(m.start() + QStringLiteral("/01.crd"), "own shapes");
        const DataFolderChoice c = prepareDataFolder(m.setup());
        QCOMPARE(c.folder, m.start());
        QVERIFY(c.copied.isEmpty());
        QVERIFY(c.error.isEmpty());
        QCOMPARE(filesIn(m.start()), QStringList{QStringLiteral("01.crd")});
        QVERIFY(!QFileInfo::exists(m.home() + QStringLiteral("/.local/share/virsalon")));
    }

    void userDataFolder_data()
    {
        QTest::addColumn<QString>("xdgDataHome"); // relative to the machine's root; "" unset
        QTest::addColumn<QString>("expected");    // relative to the machine's root

        QTest::newRow("XDG_DATA_HOME unset") << QString() << QStringLiteral("home/.local/share/virsalon");
        QTest::newRow("XDG_DATA_HOME set") << QStringLiteral("@/xdg") << QStringLiteral("xdg/virsalon");
        QTest::newRow("XDG_DATA_HOME relative: ignored")
            << QStringLiteral("xdg") << QStringLiteral("home/.local/share/virsalon");
    }

    void userDataFolder()
    {
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, expected);
        Machine m;
        DataFolderSetup s = m.setup();
        s.xdgDataHome = xdgDataHome.replace(QLatin1Char('@'), m.root.path());

        const DataFolderChoice c = prepareDataFolder(s);
        QCOMPARE(c.folder, m.root.filePath(expected));
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        QCOMPARE(c.source, m.installed());
        QCOMPARE(modeOf(c.folder), 0700);
        QCOMPARE(c.copied, (words({"01.crd", "01.ply", "help.rtf"})));
        QCOMPARE(filesIn(c.folder), (words({"01.crd", "01.ply", "help.rtf"})));
        QCOMPARE(readFile(c.folder + QStringLiteral("/01.crd")), QByteArray("installed shapes"));
        QCOMPARE(filesIn(m.start()), QStringList{});
    }

    void usersOwnFilesAreNeverOverwritten()
    {
        Machine m;
        const QString user = m.home() + QStringLiteral("/.local/share/virsalon");
        writeFile(user + QStringLiteral("/01.crd"), "my shapes");
        writeFile(user + QStringLiteral("/sp.ini"), "[Main]\r\nshift1=7\r\n");
        QVERIFY(QFile::setPermissions(user, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadGroup | QFile::ExeGroup));

        const DataFolderChoice c = prepareDataFolder(m.setup());
        QCOMPARE(c.folder, user);
        QCOMPARE(c.copied, (words({"01.ply", "help.rtf"})));
        QCOMPARE(readFile(user + QStringLiteral("/01.crd")), QByteArray("my shapes"));
        QCOMPARE(readFile(user + QStringLiteral("/sp.ini")), QByteArray("[Main]\r\nshift1=7\r\n"));
        QCOMPARE(modeOf(user), 0750); // an existing folder keeps its mode

        // A second start copies nothing more.
        QVERIFY(prepareDataFolder(m.setup()).copied.isEmpty());
    }

    void installedDataIsLookedUpInOrder()
    {
        Machine m;
        DataFolderSetup s = m.setup();
        const QString first = m.root.filePath(QStringLiteral("sys1"));
        const QString second = m.root.filePath(QStringLiteral("sys2"));
        s.xdgDataDirs = first + QStringLiteral(":relative/ignored:") + second;
        QCOMPARE(installedDataFolders(s),
                 (QStringList{m.installed(), first + QStringLiteral("/virsalon"),
                              second + QStringLiteral("/virsalon"),
                              m.root.filePath(QStringLiteral("usr/bundle"))}));

        // Without the copy beside the program, the first folder of
        // XDG_DATA_DIRS that holds a shape file is the source.
        QVERIFY(QDir(m.installed()).removeRecursively());
        writeFile(first + QStringLiteral("/virsalon/help.rtf"), "no shapes here");
        writeFile(second + QStringLiteral("/virsalon/01.crd"), "second's shapes");
        const DataFolderChoice c = prepareDataFolder(s);
        QCOMPARE(c.source, second + QStringLiteral("/virsalon"));
        QCOMPARE(c.copied, QStringList{QStringLiteral("01.crd")});

        // The default list is /usr/local/share:/usr/share.
        s.xdgDataDirs.clear();
        QVERIFY(installedDataFolders(s).contains(QStringLiteral("/usr/share/virsalon")));
        QVERIFY(installedDataFolders(s).contains(QStringLiteral("/usr/local/share/virsalon")));
    }

    void nothingInstalledStillGivesTheUserFolder()
    {
        Machine m;
        QVERIFY(QDir(m.installed()).removeRecursively());
        const DataFolderChoice c = prepareDataFolder(m.setup());
        QCOMPARE(c.folder, m.home() + QStringLiteral("/.local/share/virsalon"));
        QVERIFY(c.source.isEmpty());
        QVERIFY(c.error.isEmpty());
        QVERIFY(QFileInfo(c.folder).isDir());
    }

    void explicitFolder_data()
    {
        QTest::addColumn<QString>("given"); // "@" stands for the machine's root
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative to the start folder") << QStringLiteral("songs") << QStringLiteral("start/songs");
        QTest::newRow("absolute") << QStringLiteral("@/elsewhere/mine") << QStringLiteral("elsewhere/mine");
        QTest::newRow("holding a shape file of its own") << QStringLiteral("@/own") << QStringLiteral("own");
    }

    void explicitFolder()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        Machine m;
        writeFile(m.root.filePath(QStringLiteral("own/01.crd")), "own shapes");
        // A shape file in the start folder does not matter when a folder is named.
        writeFile(m.start() + QStringLiteral("/01.crd"), "start's shapes");
        DataFolderSetup s = m.setup();
        s.explicitDir = given.replace(QLatin1Char('@'), m.root.path());

        const DataFolderChoice c = prepareDataFolder(s);
        QCOMPARE(c.folder, m.root.filePath(expected));
        QVERIFY(c.error.isEmpty());
        QVERIFY(QFileInfo(c.folder + QStringLiteral("/01.crd")).isFile());
        QVERIFY(QFileInfo(c.folder + QStringLiteral("/help.rtf")).isFile());
        QVERIFY(!QFileInfo::exists(c.folder + QStringLiteral("/sp.ini")));
        QCOMPARE(readFile(m.start() + QStringLiteral("/01.crd")), QByteArray("start's shapes"));
    }

    void unsafeFolderIsRefused_data()
    {
        // Where the program would run, and how it is made unsafe: "open" gives
        // it mode 0777, "group" 0770 with a group of other users, "own group"
        // 0770 with the user's own private group (accepted), "link" makes it
        // our link to a folder open to others, "theirs" gives it to another
        // user, "ours" is our link to a private folder of ours (accepted).
        QTest::addColumn<QString>("where"); // "user", "start" (holds 01.crd), "data" (--data)
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason"); // empty: accepted
        const QString open = QStringLiteral("в папку могут писать другие пользователи");
        QTest::newRow("user folder open to others") << QStringLiteral("user") << QStringLiteral("open") << open;
        QTest::newRow("user folder a shared group may write") << QStringLiteral("user") << QStringLiteral("group")
                                                              << open;
        QTest::newRow("user folder the user's private group may write")
            << QStringLiteral("user") << QStringLiteral("own group") << QString();
        QTest::newRow("user folder a link to a folder open to others")
            << QStringLiteral("user") << QStringLiteral("link") << open;
        QTest::newRow("user folder of another user") << QStringLiteral("user") << QStringLiteral("theirs")
                                                     << QStringLiteral("папка принадлежит другому пользователю");
        QTest::newRow("user folder our link to a private folder") << QStringLiteral("user") << QStringLiteral("ours")
                                                                  << QString();
        QTest::newRow("start folder with a shape file, open to others")
            << QStringLiteral("start") << QStringLiteral("open") << open;
        QTest::newRow("folder given with --data, open to others") << QStringLiteral("data") << QStringLiteral("open")
                                                                  << open;
    }

    void unsafeFolderIsRefused()
    {
        QFETCH(QString, where);
        QFETCH(QString, how);
        QFETCH(QString, reason);
        Machine m;
        DataFolderSetup s = m.setup();
        QString folder;
        if (where == u"user") {
            folder = m.home() + QStringLiteral("/.local/share/virsalon");
        } else if (where == u"start") {
            folder = m.start();
            writeFile(folder + QStringLiteral("/01.crd"), "own shapes");
        } else {
            folder = m.root.filePath(QStringLiteral("songs"));
            s.explicitDir = folder;
        }
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        if (how == u"link" || how == u"ours") {
            const QString real = m.root.filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkpath(real));
            QCOMPARE(::chmod(QFile::encodeName(real).constData(), how == u"link" ? 01777 : 0700), 0);
            QVERIFY(QFile::link(real, folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            const bool groupWrite = how == u"group" || how == u"own group";
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), groupWrite ? 0770 : how == u"open" ? 0777 : 0700),
                     0);
            const QByteArray name = QFile::encodeName(folder);
            if (how == u"theirs" && ::chown(name.constData(), 65534, 65534) != 0)
                QSKIP("giving a folder to another user needs root");
            if (how == u"group" && ::chown(name.constData(), ::geteuid(), 65534) != 0)
                QSKIP("giving a folder to a group of others needs root or membership");
            if (how == u"own group") {
                const passwd *user = ::getpwuid(::geteuid());
                const group *g = user ? ::getgrgid(user->pw_gid) : nullptr;
                if (!g || QByteArray(g->gr_name) != QByteArray(user->pw_name) || (g->gr_mem && g->gr_mem[0]))
                    QSKIP("the user has no private group here");
                QCOMPARE(::chown(name.constData(), ::geteuid(), user->pw_gid), 0);
            }
        }

        const DataFolderChoice c = prepareDataFolder(s);
        QCOMPARE(c.folder, folder);
        if (reason.isEmpty()) {
            QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
            QVERIFY(!c.refused);
            QVERIFY(c.copied.contains(QStringLiteral("01.crd")));
            return;
        }
        QVERIFY(c.refused);
        QVERIFY2(c.error.contains(folder) && c.error.contains(reason), qPrintable(c.error));
        QVERIFY(c.copied.isEmpty());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/help.rtf")));
    }

    void onlyRegularFilesAreCopied()
    {
        Machine m;
        const QString elsewhere = m.root.filePath(QStringLiteral("elsewhere.ply"));
        writeFile(elsewhere, "500\r\n");
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m.installed() + QStringLiteral("/zero.ply")));
        QVERIFY(QFile::link(m.root.filePath(QStringLiteral("gone")), m.installed() + QStringLiteral("/gone.ply")));
        QVERIFY(QFile::link(elsewhere, m.installed() + QStringLiteral("/linked.ply")));
        QVERIFY(QDir().mkpath(m.installed() + QStringLiteral("/a folder")));

        const DataFolderChoice c = prepareDataFolder(m.setup());
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        QCOMPARE(c.copied, (words({"01.crd", "01.ply", "help.rtf", "linked.ply"})));
        QCOMPARE(c.skipped, (QStringList{QStringLiteral("«gone.ply»: ссылка никуда не ведёт"),
                                         QStringLiteral("«zero.ply»: это не обычный файл")}));
        QCOMPARE(filesIn(c.folder), (words({"01.crd", "01.ply", "help.rtf", "linked.ply"})));
        QVERIFY(!QFileInfo(c.folder + QStringLiteral("/linked.ply")).isSymLink()); // a copy, not a link
        QCOMPARE(readFile(c.folder + QStringLiteral("/linked.ply")), QByteArray("500\r\n"));
    }

    void aFileInTheWayIsAnError()
    {
        Machine m;
        writeFile(m.home() + QStringLiteral("/.local/share/virsalon"), "a file, not a folder");
        const DataFolderChoice c = prepareDataFolder(m.setup());
        QVERIFY(!c.error.isEmpty());
        QVERIFY(c.copied.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
