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

namespace {

// Which command a line asks for: its place in Command.
template <typename T> int kind()
{
    // Builds a Command holding a default-made T and takes its variant index, so each expected kind
    // in the tables is that alternative's position in Command; T must be default-constructible and
    // appear exactly once in Command, or this does not compile.
    return int(Command(std::in_place_type<T>).index());
}

// Merges any number of lambdas into one visitor whose call operators are all of theirs, so
// std::visit in describe picks the lambda matching the held alternative.
template <typename... F> struct Overloaded : F... {
    using F::operator()...;
};
// The deduction guide lets Overloaded{...} take its lambda types from the braces, since lambda
// types cannot be spelled out.
template <typename... F> Overloaded(F...) -> Overloaded<F...>;

// A command and its fields in one line, for comparing.
QString describe(const Command &command)
{
    // An empty naming prints "guessed", English prints "english", and any other value prints
    // "german".
    const auto n = [](const std::optional<NoteNaming> &naming) {
        return !naming                       ? QStringLiteral("guessed")
            : *naming == NoteNaming::English ? QStringLiteral("english")
                                             : QStringLiteral("german");
    };
    // std::visit needs a lambda for every alternative of Command, so a new command that has no
    // case here stops this file from compiling; every lambda returns QString, so the visit has one
    // result type.
    return std::visit(
        Overloaded{
            [](const RunWindow &) { return QStringLiteral("run"); },
            [](const HelpCommand &) { return QStringLiteral("help"); },
            [](const VersionCommand &) { return QStringLiteral("version"); },
            [](const UsageError &e) { return QStringLiteral("error: ") + e.message; },
            [&](const ImportCommand &c) {
                // The three-string arg fills %1 to %3 in one pass; the song number goes through a
                // second arg, which fills the lowest marker left, %4, so "--song 2" gives "import
                // s.txt s.ply german 2".
                return QStringLiteral("import %1 %2 %3 %4").arg(c.sheet, c.output, n(c.naming)).arg(c.song);
            },
            [](const ExportCommand &c) { return QStringLiteral("export %1 %2").arg(c.sequence, c.output); },
            [](const RecognizeCommand &c) { return QStringLiteral("recognize %1 %2").arg(c.recording, c.output); },
            [](const AlignCommand &c) { return QStringLiteral("align %1 %2").arg(c.sequence, c.output); },
            [](const NameChordCommand &c) { return QStringLiteral("name-chord %1").arg(c.shape); },
            [](const RenderChordCommand &c) {
                // The capo number fills %3, the only marker left after shape and output take %1
                // and %2.
                return QStringLiteral("render-chord %1 %2 %3").arg(c.shape, c.output).arg(c.capo);
            },
            [](const TransposeCommand &c) {
                // The number is filled first, so it takes %1 and the two strings take %2 and %3:
                // steps -3 gives "transpose -3 a.ply b.ply".
                return QStringLiteral("transpose %1 %2 %3").arg(c.steps).arg(c.sequence, c.output);
            },
            [](const SuggestCapoCommand &c) { return QStringLiteral("suggest-capo %1").arg(c.sequence); },
            [](const TuneCommand &c) { return QStringLiteral("tune %1 %2").arg(c.file).arg(c.a4); },
        },
        command);
}

// Turns C strings, read as UTF-8, into a QStringList in the same order, so arguments and expected
// file lists read as plain word lists.
QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromUtf8(w);
    return out;
}

// Makes the parent folders first, so files can go anywhere under the scratch root. A failed
// QVERIFY returns only from this helper; the calling test goes on with the failure already
// recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as "<missing>", so a comparison against expected contents
// fails with a visible value instead of an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// stat follows links, so a link reports its target's mode. The 07777 mask keeps the permission,
// setuid, setgid and sticky bits and drops the file type: a folder made 0700 gives 0700. A failed
// stat gives -1, which matches no mode.
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Lists files only, not folders, sorted by name, so the result can be compared with fixed lists
// like 01.crd, 01.ply, help.rtf whatever order the folder holds them in.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A scratch machine: an installed copy of the data beside a program in
// <root>/usr/bin, a home folder, and an empty folder to start in.
struct Machine {
    // Every path below lives under this temporary folder, and all of it is removed when the
    // Machine goes away, so each test starts from a fresh tree.
    QTemporaryDir root;
    QString programDir() const { return root.filePath(QStringLiteral("usr/bin")); }
    // Sits at ../share/virsalon from the program folder; the tests expect installedDataFolders to
    // list this place first.
    QString installed() const { return root.filePath(QStringLiteral("usr/share/virsalon")); }
    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString start() const { return root.filePath(QStringLiteral("start")); }

    // Makes the program, home and start folders, leaving the start folder empty, and installs
    // three data files and a settings file into the installed folder.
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

    // Points the search at this Machine's folders. XDG_DATA_DIRS names a folder that is never
    // created, so no data folder of the real system can become a source unless a test sets its own
    // list.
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
        QTest::addColumn<int>("command");
        // Rows with no --data, and every error row, expect "-".
        QTest::addColumn<QString>("dataDir"); // "-": none

        // With no arguments the window runs and no data folder is named.
        QTest::newRow("nothing: run") << QStringList{} << kind<RunWindow>() << QStringLiteral("-");
        QTest::newRow("--data DIR") << words({"--data", "songs"}) << kind<RunWindow>() << QStringLiteral("songs");
        QTest::newRow("--data=DIR") << words({"--data=/x/y"}) << kind<RunWindow>() << QStringLiteral("/x/y");
        QTest::newRow("--help") << words({"--help"}) << kind<HelpCommand>() << QStringLiteral("-");
        QTest::newRow("-h") << words({"-h"}) << kind<HelpCommand>() << QStringLiteral("-");
        QTest::newRow("--version") << words({"--version"}) << kind<VersionCommand>() << QStringLiteral("-");
        QTest::newRow("-v") << words({"-v"}) << kind<VersionCommand>() << QStringLiteral("-");
        // Help is still chosen when --data comes before it, and the folder given with --data is
        // then not reported.
        QTest::newRow("help wins over data")
            << words({"--data", "d", "--help"}) << kind<HelpCommand>() << QStringLiteral("-");
        // Options Qt reads itself, such as -platform with its value, pass without a usage error.
        QTest::newRow("Qt's options are no mistake")
            << words({"-platform", "offscreen", "--version"}) << kind<VersionCommand>() << QStringLiteral("-");
        QTest::newRow("unknown option") << words({"--bogus"}) << kind<UsageError>() << QStringLiteral("-");
        QTest::newRow("--data without its folder") << words({"--data"}) << kind<UsageError>() << QStringLiteral("-");
        // Naming the folder twice is a mistake, not a case of the last one winning.
        QTest::newRow("--data twice") << words({"--data", "a", "--data", "b"}) << kind<UsageError>()
                                      << QStringLiteral("-");
        // The = form with nothing after it counts as a missing folder.
        QTest::newRow("--data empty") << words({"--data="}) << kind<UsageError>() << QStringLiteral("-");
        QTest::newRow("a stray argument") << words({"song.ply"}) << kind<UsageError>() << QStringLiteral("-");
        // The file names here must stay s.cho and s.ply, since commandLine compares the import's
        // sheet and output with exactly those.
        QTest::newRow("--import with -o") << words({"--data", "d", "--import", "s.cho", "-o", "s.ply"})
                                          << kind<ImportCommand>() << QStringLiteral("d");
        QTest::newRow("--export with --output")
            << words({"--export", "s.ply", "--output=s.cho"}) << kind<ExportCommand>() << QStringLiteral("-");
        QTest::newRow("--import without -o")
            << words({"--import", "s.cho"}) << kind<UsageError>() << QStringLiteral("-");
        QTest::newRow("-o alone") << words({"-o", "s.ply"}) << kind<UsageError>() << QStringLiteral("-");
        QTest::newRow("--import and --export")
            << words({"--import", "a", "--export", "b", "-o", "c"}) << kind<UsageError>() << QStringLiteral("-");
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, command);
        QFETCH(QString, dataDir);

        // The program name goes first, as in argv; the expected fields show it is never read as an
        // argument.
        const CommandLine line = parseCommandLine(QStringList{QStringLiteral("virsalon")} + arguments);
        QCOMPARE(int(line.command.index()), command);
        // value_or maps "no folder" onto the table's "-" marker, so one column covers both cases.
        QCOMPARE(line.dataDir.value_or(QStringLiteral("-")), dataDir);
        // Every usage error has to carry a message for the user.
        if (const auto *error = std::get_if<UsageError>(&line.command))
            QVERIFY(!error->message.isEmpty());
        // What the song commands get: the file and the output.
        if (const auto *c = std::get_if<ImportCommand>(&line.command))
            QCOMPARE(c->sheet + u' ' + c->output, QStringLiteral("s.cho s.ply"));
        if (const auto *c = std::get_if<ExportCommand>(&line.command))
            QCOMPARE(c->sequence + u' ' + c->output, QStringLiteral("s.ply s.cho"));

        // What needs no window is decided from argv the same way.
        std::vector<QByteArray> bytes{QByteArray("virsalon")};
        for (const QString &a : arguments)
            bytes.push_back(a.toLocal8Bit());
        // argv is filled only once bytes is complete, and bytes lives to the end of the test, so
        // every char pointer handed to needsNoWindow points into a live buffer.
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        // needsNoWindow has to agree with the full parse: it is true for every command except
        // RunWindow, usage errors included, so "--bogus" also needs no window.
        QCOMPARE(needsNoWindow(int(argv.size()), argv.data()), command != kind<RunWindow>());
    }

    // Every command read into its struct, and the mistakes found in the reading.
    void commandStructs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("command");

        // Each expected line is what describe builds from the parsed struct, in the field order it
        // uses.
        QTest::newRow("--import with its sheet options")
            << words({"--import", "s.txt", "-o", "s.ply", "--naming", "german", "--song", "2"})
            << QStringLiteral("import s.txt s.ply german 2");
        // With no --naming and no --song, naming stays guessed and the song number is 1.
        QTest::newRow("--import, naming guessed")
            << words({"--import", "s.txt", "--output", "s.ply"}) << QStringLiteral("import s.txt s.ply guessed 1");
        QTest::newRow("--recognize") << words({"--recognize", "a.mp3", "-o", "a.ply"})
                                     << QStringLiteral("recognize a.mp3 a.ply");
        QTest::newRow("--align") << words({"--align", "a.ply", "-o", "b.ply"}) << QStringLiteral("align a.ply b.ply");
        QTest::newRow("--name-chord") << words({"--name-chord", "x32010"}) << QStringLiteral("name-chord x32010");
        QTest::newRow("--render-chord with --capo")
            << words({"--render-chord", "x-10-12-12-11-10", "--capo", "3", "-o", "c.wav"})
            << QStringLiteral("render-chord x-10-12-12-11-10 c.wav 3");
        // Without --capo the capo field is 0.
        QTest::newRow("--render-chord without --capo")
            << words({"--render-chord", "x32010", "-o", "c.wav"}) << QStringLiteral("render-chord x32010 c.wav 0");
        // A negative number right after --transpose is read as its value, not as an unknown
        // option.
        QTest::newRow("--transpose -3: the number is no option")
            << words({"--transpose", "-3", "a.ply", "-o", "b.ply"}) << QStringLiteral("transpose -3 a.ply b.ply");
        // Options may come after the song file and its -o; "-11" is still the number for
        // --transpose.
        QTest::newRow("--transpose -11, song first")
            << words({"a.ply", "-o", "b.ply", "--transpose", "-11"}) << QStringLiteral("transpose -11 a.ply b.ply");
        QTest::newRow("--transpose=-1") << words({"--transpose=-1", "a.ply", "-o", "b.ply"})
                                        << QStringLiteral("transpose -1 a.ply b.ply");
        QTest::newRow("--suggest-capo") << words({"--suggest-capo", "a.ply"}) << QStringLiteral("suggest-capo a.ply");
        // Without --a4 the tuning reference is 440.
        QTest::newRow("--tune") << words({"--tune", "g.wav"}) << QStringLiteral("tune g.wav 440");
        // --a4 may come before --tune and takes a fraction; describe prints 432.5 as it was given.
        QTest::newRow("--tune with --a4")
            << words({"--a4", "432.5", "--tune", "g.wav"}) << QStringLiteral("tune g.wav 432.5");

        // From here on describe gives "error: " plus the message, so each row pins the exact text,
        // and an unknown option is reported even though a complete --name-chord came before it.
        QTest::newRow("unknown option") << words({"--name-chord", "x32010", "--bogus"})
                                        << QStringLiteral("error: Unknown option 'bogus'.");
        QTest::newRow("--transpose without its number")
            << words({"a.ply", "-o", "b.ply", "--transpose"}) << QStringLiteral("error: --transpose takes one value.");
        // 12 is out of range: the accepted steps run from -11 to 11, as the message says.
        QTest::newRow("--transpose 12") << words({"--transpose", "12", "a.ply", "-o", "b.ply"})
                                        << QStringLiteral(
                                               "error: --transpose принимает число полутонов от -11 до 11, а не «12».");
        QTest::newRow("--transpose without -o")
            << words({"--transpose", "2", "a.ply"}) << QStringLiteral("error: для --transpose нужен -o ФАЙЛ.ply.");
        QTest::newRow("--transpose without a song")
            << words({"--transpose", "2", "-o", "b.ply"})
            << QStringLiteral("error: не указан файл последовательности (.ply).");
        QTest::newRow("--suggest-capo with two songs")
            << words({"--suggest-capo", "a.ply", "b.ply"})
            << QStringLiteral("error: лишний или неполный аргумент «b.ply».");
        QTest::newRow("--suggest-capo with -o") << words({"--suggest-capo", "a.ply", "-o", "b.ply"})
                                                << QStringLiteral("error: -o не нужен для --suggest-capo.");
        QTest::newRow("--transpose and --suggest-capo")
            << words({"--transpose", "2", "--suggest-capo", "a.ply", "-o", "b.ply"})
            << QStringLiteral("error: --transpose и --suggest-capo не даются вместе.");
        // Two chord commands at once give this message rather than the pair message used for
        // --import and --name-chord.
        QTest::newRow("--name-chord and --render-chord")
            << words({"--name-chord", "x32010", "--render-chord", "x32010"})
            << QStringLiteral("error: одна команда за раз");
        QTest::newRow("--import and --name-chord")
            << words({"--import", "a", "-o", "b", "--name-chord", "x32010"})
            << QStringLiteral("error: --import and --name-chord cannot be given together.");
        QTest::newRow("--name-chord without its shape")
            << words({"--name-chord"}) << QStringLiteral("error: --name-chord: нужна аппликатура, например x32010");
        QTest::newRow("--name-chord with --capo") << words({"--name-chord", "x32010", "--capo", "2"})
                                                  << QStringLiteral("error: --name-chord берёт только аппликатуру");
        // 8 is refused; the message gives the accepted frets as 0 to 7.
        QTest::newRow("--capo 8") << words({"--render-chord", "x32010", "--capo", "8", "-o", "c.wav"})
                                  << QStringLiteral("error: --capo: лад от 0 до 7");
        QTest::newRow("--render-chord without -o")
            << words({"--render-chord", "x32010"}) << QStringLiteral("error: --render-chord: -o называет файл WAV");
        QTest::newRow("--capo alone") << words({"--capo", "2"})
                                      << QStringLiteral("error: --capo goes with --render-chord.");
        QTest::newRow("--naming without --import") << words({"--export", "a", "-o", "b", "--naming", "german"})
                                                   << QStringLiteral("error: --naming and --song go with --import.");
        // Song numbers start at 1, so 0 is a usage error.
        QTest::newRow("--song 0") << words({"--import", "a", "-o", "b", "--song", "0"})
                                  << QStringLiteral("error: --song takes a song number from 1.");
        QTest::newRow("--tune without its file")
            << words({"--tune"}) << QStringLiteral("error: --tune takes one value.");
        QTest::newRow("--tune with -o") << words({"--tune", "g.wav", "-o", "x"})
                                        << QStringLiteral(
                                               "error: --tune takes a WAV file and at most --a4 HZ; '-o' is neither.");
        QTest::newRow("--a4 out of range") << words({"--tune", "g.wav", "--a4", "415"})
                                           << QStringLiteral("error: --a4 takes a frequency from 430 to 450 Hz.");
        QTest::newRow("--a4 without --tune")
            << words({"--a4", "440"}) << QStringLiteral("error: --a4 goes with --tune.");
    }
    // The whole describe line is compared, so a changed default, field or message text breaks its
    // row.
    void commandStructs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        const CommandLine line = parseCommandLine(QStringList{QStringLiteral("virsalon")} + arguments);
        QCOMPARE(describe(line.command), command);
    }

    void usageNamesEveryOption()
    {
        // The path given ends in "virsalon", and the usage line must start with just that name, so
        // the folder part of the path is left out.
        const QString usage = usageText(QStringLiteral("/usr/bin/virsalon"));
        QVERIFY(usage.startsWith(QStringLiteral("Использование: virsalon ")));
        for (const char *option : {"--data", "--help", "--version", "--import", "--export"})
            QVERIFY2(usage.contains(QLatin1String(option)), option);
        // The version line must be exactly "virsalon " plus a number with at least one dot, then a
        // newline: "virsalon 1.2\n" matches, "virsalon 1\n" does not.
        QVERIFY(QRegularExpression(QStringLiteral("^virsalon [0-9]+(\\.[0-9]+)+\\n$"))
                    .match(versionText())
                    .hasMatch());
    }

    // A start folder that already holds 01.crd is taken as it is: nothing is copied into it, its
    // only file stays 01.crd, and the user folder under home is never made.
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
        // "@" in a value is replaced by the root path before use.
        QTest::addColumn<QString>("xdgDataHome"); // relative to the machine's root; "" unset
        QTest::addColumn<QString>("expected");    // relative to the machine's root

        QTest::newRow("XDG_DATA_HOME unset") << QString() << QStringLiteral("home/.local/share/virsalon");
        QTest::newRow("XDG_DATA_HOME set") << QStringLiteral("@/xdg") << QStringLiteral("xdg/virsalon");
        // A relative XDG_DATA_HOME is dropped, so the choice falls back to home/.local/share.
        QTest::newRow("XDG_DATA_HOME relative: ignored")
            << QStringLiteral("xdg") << QStringLiteral("home/.local/share/virsalon");
    }

    void userDataFolder()
    {
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, expected);
        Machine m;
        DataFolderSetup s = m.setup();
        // "@/xdg" becomes <root>/xdg; the unset row passes an empty string.
        s.xdgDataHome = xdgDataHome.replace(QLatin1Char('@'), m.root.path());

        const DataFolderChoice c = prepareDataFolder(s);
        QCOMPARE(c.folder, m.root.filePath(expected));
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        QCOMPARE(c.source, m.installed());
        // A folder made by prepareDataFolder gets mode 0700, owner only.
        QCOMPARE(modeOf(c.folder), 0700);
        // copied is sorted by name and leaves out sp.ini, though the installed folder holds it.
        QCOMPARE(c.copied, (words({"01.crd", "01.ply", "help.rtf"})));
        QCOMPARE(filesIn(c.folder), (words({"01.crd", "01.ply", "help.rtf"})));
        QCOMPARE(readFile(c.folder + QStringLiteral("/01.crd")), QByteArray("installed shapes"));
        // Choosing the user folder writes nothing into the start folder.
        QCOMPARE(filesIn(m.start()), QStringList{});
    }

    void usersOwnFilesAreNeverOverwritten()
    {
        Machine m;
        // The user folder already exists with the user's own shapes and settings before the first
        // prepare.
        const QString user = m.home() + QStringLiteral("/.local/share/virsalon");
        writeFile(user + QStringLiteral("/01.crd"), "my shapes");
        writeFile(user + QStringLiteral("/sp.ini"), "[Main]\r\nshift1=7\r\n");
        // Sets 0750: group may read and enter but not write, so the folder is accepted and its
        // mode can be checked afterwards.
        QVERIFY(QFile::setPermissions(user, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadGroup | QFile::ExeGroup));

        const DataFolderChoice c = prepareDataFolder(m.setup());
        QCOMPARE(c.folder, user);
        // Only the files missing from the user folder are copied; 01.crd is already there, and
        // sp.ini is never copied.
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
        // Three colon-separated entries; the relative one in the middle is dropped from the
        // search.
        s.xdgDataDirs = first + QStringLiteral(":relative/ignored:") + second;
        // The order is the folder beside the program, then each absolute XDG entry with /virsalon
        // added, then a folder derived from the program's place: with the program in
        // <root>/usr/bin that is <root>/usr/bundle.
        QCOMPARE(installedDataFolders(s),
                 (QStringList{m.installed(), first + QStringLiteral("/virsalon"),
                              second + QStringLiteral("/virsalon"),
                              m.root.filePath(QStringLiteral("usr/bundle"))}));

        // Without the copy beside the program, the first folder of
        // XDG_DATA_DIRS that holds a shape file is the source.
        QVERIFY(QDir(m.installed()).removeRecursively());
        // The first XDG folder has help.rtf but no 01.crd, so it is passed over as a source.
        writeFile(first + QStringLiteral("/virsalon/help.rtf"), "no shapes here");
        writeFile(second + QStringLiteral("/virsalon/01.crd"), "second's shapes");
        const DataFolderChoice c = prepareDataFolder(s);
        QCOMPARE(c.source, second + QStringLiteral("/virsalon"));
        // Only the chosen source's files are copied: help.rtf from the first folder is not added,
        // so 01.crd is all there is.
        QCOMPARE(c.copied, QStringList{QStringLiteral("01.crd")});

        // The default list is /usr/local/share:/usr/share.
        s.xdgDataDirs.clear();
        // With XDG_DATA_DIRS empty, the default system folders are searched instead.
        QVERIFY(installedDataFolders(s).contains(QStringLiteral("/usr/share/virsalon")));
        QVERIFY(installedDataFolders(s).contains(QStringLiteral("/usr/local/share/virsalon")));
    }

    // With no installed data anywhere, the user folder is still made, with no source and no error.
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
        // A relative --data folder is resolved against the start folder, not the process's working
        // folder.
        QTest::newRow("relative to the start folder") << QStringLiteral("songs") << QStringLiteral("start/songs");
        QTest::newRow("absolute") << QStringLiteral("@/elsewhere/mine") << QStringLiteral("elsewhere/mine");
        QTest::newRow("holding a shape file of its own") << QStringLiteral("@/own") << QStringLiteral("own");
    }

    void explicitFolder()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        Machine m;
        // "own" already holds a shape file before the run; unlike a start folder with one, a named
        // folder is still filled with what it lacks, as the help.rtf check below shows.
        writeFile(m.root.filePath(QStringLiteral("own/01.crd")), "own shapes");
        // A shape file in the start folder does not matter when a folder is named.
        writeFile(m.start() + QStringLiteral("/01.crd"), "start's shapes");
        DataFolderSetup s = m.setup();
        // "@/elsewhere/mine" becomes <root>/elsewhere/mine, a folder that does not yet exist and
        // is made by prepareDataFolder.
        s.explicitDir = given.replace(QLatin1Char('@'), m.root.path());

        const DataFolderChoice c = prepareDataFolder(s);
        QCOMPARE(c.folder, m.root.filePath(expected));
        QVERIFY(c.error.isEmpty());
        QVERIFY(QFileInfo(c.folder + QStringLiteral("/01.crd")).isFile());
        QVERIFY(QFileInfo(c.folder + QStringLiteral("/help.rtf")).isFile());
        // The installed sp.ini is not copied into a named folder either.
        QVERIFY(!QFileInfo::exists(c.folder + QStringLiteral("/sp.ini")));
        // The start folder's own shapes are neither used nor changed.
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
        // One reason text covers every kind of write access by others: world, group of others, or
        // a link to such a folder.
        const QString open = QStringLiteral("в папку могут писать другие пользователи");
        QTest::newRow("user folder open to others") << QStringLiteral("user") << QStringLiteral("open") << open;
        QTest::newRow("user folder a shared group may write") << QStringLiteral("user") << QStringLiteral("group")
                                                              << open;
        // Group write is accepted when the group is the user's private group.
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
            // For the "data" rows, the folder is named with --data and lies directly under the
            // root.
            folder = m.root.filePath(QStringLiteral("songs"));
            s.explicitDir = folder;
        }
        // Only the parent is made here; the folder itself is made below, either as a real folder
        // or as a link.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        if (how == u"link" || how == u"ours") {
            const QString real = m.root.filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkpath(real));
            // For "link" the target gets 01777, writable by all with the sticky bit; for "ours" it
            // gets 0700. The folder checked is the link, so the decision must go by the target's
            // mode.
            QCOMPARE(::chmod(QFile::encodeName(real).constData(), how == u"link" ? 01777 : 0700), 0);
            // Makes folder a symbolic link to real.
            QVERIFY(QFile::link(real, folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            const bool groupWrite = how == u"group" || how == u"own group";
            // Group rows get 0770, "open" 0777, and "theirs" 0700, so in that row only ownership
            // is wrong.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), groupWrite ? 0770 : how == u"open" ? 0777 : 0700),
                     0);
            const QByteArray name = QFile::encodeName(folder);
            // Changing the owner needs privilege; without it the row is skipped rather than
            // failed.
            if (how == u"theirs" && ::chown(name.constData(), 65534, 65534) != 0)
                QSKIP("giving a folder to another user needs root");
            // Keeps our user as owner but moves the folder to another group, which needs privilege
            // or membership of that group.
            if (how == u"group" && ::chown(name.constData(), ::geteuid(), 65534) != 0)
                QSKIP("giving a folder to a group of others needs root or membership");
            if (how == u"own group") {
                const passwd *user = ::getpwuid(::geteuid());
                const group *g = user ? ::getgrgid(user->pw_gid) : nullptr;
                // A private group here means the user's primary group carries the user's own name
                // and lists no members; anything else skips the row.
                if (!g || QByteArray(g->gr_name) != QByteArray(user->pw_name) || (g->gr_mem && g->gr_mem[0]))
                    QSKIP("the user has no private group here");
                // Giving our own folder to our own primary group needs no privilege, so this must
                // succeed.
                QCOMPARE(::chown(name.constData(), ::geteuid(), user->pw_gid), 0);
            }
        }

        const DataFolderChoice c = prepareDataFolder(s);
        // The folder is reported as the path given, even when it is a link or is refused.
        QCOMPARE(c.folder, folder);
        if (reason.isEmpty()) {
            QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
            QVERIFY(!c.refused);
            // The accepted rows are all user folders that start empty, so 01.crd must have been
            // copied.
            QVERIFY(c.copied.contains(QStringLiteral("01.crd")));
            return;
        }
        QVERIFY(c.refused);
        // The message must name both the folder and the reason, so the user can see which folder
        // was refused and why.
        QVERIFY2(c.error.contains(folder) && c.error.contains(reason), qPrintable(c.error));
        QVERIFY(c.copied.isEmpty());
        // Refusal happens before any copying, so no installed file lands in the refused folder.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/help.rtf")));
    }

    void onlyRegularFilesAreCopied()
    {
        Machine m;
        const QString elsewhere = m.root.filePath(QStringLiteral("elsewhere.ply"));
        writeFile(elsewhere, "500\r\n");
        // A link to a device file: not a regular file.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m.installed() + QStringLiteral("/zero.ply")));
        // A link to a path that does not exist.
        QVERIFY(QFile::link(m.root.filePath(QStringLiteral("gone")), m.installed() + QStringLiteral("/gone.ply")));
        // A link to a regular file, which is copied as a file.
        QVERIFY(QFile::link(elsewhere, m.installed() + QStringLiteral("/linked.ply")));
        // A folder among the installed files is neither copied nor listed as skipped.
        QVERIFY(QDir().mkpath(m.installed() + QStringLiteral("/a folder")));

        const DataFolderChoice c = prepareDataFolder(m.setup());
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        QCOMPARE(c.copied, (words({"01.crd", "01.ply", "help.rtf", "linked.ply"})));
        // skipped gives one message per file, naming it, sorted by name; the subfolder does not
        // appear.
        QCOMPARE(c.skipped, (QStringList{QStringLiteral("«gone.ply»: ссылка никуда не ведёт"),
                                         QStringLiteral("«zero.ply»: это не обычный файл")}));
        QCOMPARE(filesIn(c.folder), (words({"01.crd", "01.ply", "help.rtf", "linked.ply"})));
        // The link is copied by contents, so the data folder holds a plain file with the target's
        // bytes.
        QVERIFY(!QFileInfo(c.folder + QStringLiteral("/linked.ply")).isSymLink()); // a copy, not a link
        QCOMPARE(readFile(c.folder + QStringLiteral("/linked.ply")), QByteArray("500\r\n"));
    }

    void aFileInTheWayIsAnError()
    {
        Machine m;
        // A regular file sits where the user folder should be made.
        writeFile(m.home() + QStringLiteral("/.local/share/virsalon"), "a file, not a folder");
        const DataFolderChoice c = prepareDataFolder(m.setup());
        QVERIFY(!c.error.isEmpty());
        QVERIFY(c.copied.isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
