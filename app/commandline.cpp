#include "commandline.h"
#include "practicecommands.h"

#include <QCommandLineParser>
#include <QFileInfo>


#ifndef VIRSALON_VERSION
#define VIRSALON_VERSION "0"
#endif

namespace {

struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}};
    QCommandLineOption data{QStringLiteral("data"), QString(), QStringLiteral("DIR")};
    QCommandLineOption importSheet{QStringLiteral("import"), QString(), QStringLiteral("SHEET")};
    QCommandLineOption exportSheet{QStringLiteral("export"), QString(), QStringLiteral("PLY")};
    QCommandLineOption recognize{QStringLiteral("recognize"), QString(), QStringLiteral("AUDIO")};
    QCommandLineOption align{QStringLiteral("align"), QString(), QStringLiteral("PLY")};
    QCommandLineOption nameChord{QStringLiteral("name-chord"), QString(), QStringLiteral("SHAPE")};
    QCommandLineOption renderChord{QStringLiteral("render-chord"), QString(), QStringLiteral("SHAPE")};
    QCommandLineOption capo{QStringLiteral("capo"), QString(), QStringLiteral("N")};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("FILE")};
    // With --import: the naming of the notes and the song of a file with several.
    QCommandLineOption naming{QStringLiteral("naming"), QString(), QStringLiteral("english|german")};
    QCommandLineOption song{QStringLiteral("song"), QString(), QStringLiteral("N")};
};

// The single value of an option that may be given once.
std::optional<QString> singleValue(const QCommandLineParser &parser, const QCommandLineOption &option,
                                   QString &error)
{
    if (!parser.isSet(option))
        return std::nullopt;
    const QStringList values = parser.values(option);
    if (values.size() > 1 || values.constFirst().isEmpty()) {
        error = QStringLiteral("--%1 takes one value.").arg(option.names().constLast());
        return std::nullopt;
    }
    return values.constFirst();
}

// Qt's own options, which its GUI takes out of the arguments when it starts.
// They are known here too, so that a command line read before the GUI starts
// (for --help) does not count them as mistakes.
const char *const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "display", "geometry", "style",
    "stylesheet", "session", "qwindowgeometry", "qwindowtitle", "qwindowicon", "name", "title", "visual",
};
const char *const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void addQtOptions(QCommandLineParser &parser)
{
    for (const char *name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : kQtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    if (const std::optional<CommandLine> practice = practiceCommandLine(arguments)) // app/practicecommands.h
        return *practice;
    // The tuner reads its own arguments (tunecommand.h).
    if (arguments.contains(QStringLiteral("--tune"))) {
        CommandLine line;
        line.action = CommandLine::Action::Tune;
        line.tuneArguments = arguments.mid(1);
        return line;
    }
    const Options o;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(o.help);
    parser.addOption(o.version);
    parser.addOption(o.data);
    parser.addOption(o.importSheet);
    parser.addOption(o.exportSheet);
    parser.addOption(o.output);
    parser.addOption(o.nameChord);
    parser.addOption(o.renderChord);
    parser.addOption(o.capo);
    parser.addOption(o.naming);
    parser.addOption(o.song);
    parser.addOption(o.recognize);
    parser.addOption(o.align);
    addQtOptions(parser);

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.action = CommandLine::Action::Error;
        line.error = parser.errorText();
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.action = CommandLine::Action::Error;
        line.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
        return line;
    }
    if (parser.isSet(o.help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(o.version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    QString error;
    if (parser.isSet(o.nameChord) || parser.isSet(o.renderChord) || parser.isSet(o.capo)) {
        // The chord commands check their own arguments (chordcommands.h).
        line.action = CommandLine::Action::Chord;
        line.dataDir = singleValue(parser, o.data, error);
        for (const QCommandLineOption *option : {&o.nameChord, &o.renderChord, &o.output, &o.capo}) {
            for (const QString &value : parser.values(*option))
                line.chordArguments << QStringLiteral("--") + option->names().constLast() << value;
        }
        if (!error.isEmpty()) {
            line.action = CommandLine::Action::Error;
            line.error = error;
        }
        return line;
    }
    line.dataDir = singleValue(parser, o.data, error);
    const std::optional<QString> importing = singleValue(parser, o.importSheet, error);
    const std::optional<QString> exporting = singleValue(parser, o.exportSheet, error);
    const std::optional<QString> output = singleValue(parser, o.output, error);
    const std::optional<QString> recognizing = singleValue(parser, o.recognize, error);
    const std::optional<QString> aligning = singleValue(parser, o.align, error);
    if (error.isEmpty() && int(importing.has_value()) + int(exporting.has_value()) + int(recognizing.has_value())
                               + int(aligning.has_value()) > 1)
        error = QStringLiteral("--import, --export, --recognize and --align cannot be given together.");
    if (error.isEmpty() && (importing || exporting || recognizing || aligning) && !output)
        error = QStringLiteral("-o names the file to write.");
    if (error.isEmpty() && output && !importing && !exporting && !recognizing && !aligning)
        error = QStringLiteral("-o goes with --import, --export, --recognize or --align.");
    // The sheet options of --import.
    const std::optional<QString> naming = singleValue(parser, o.naming, error);
    const std::optional<QString> song = singleValue(parser, o.song, error);
    if (error.isEmpty() && (naming || song) && !importing)
        error = QStringLiteral("--naming and --song go with --import.");
    if (error.isEmpty() && naming && *naming != u"english" && *naming != u"german")
        error = QStringLiteral("--naming takes english or german.");
    if (error.isEmpty() && song && !(song->toInt() >= 1))
        error = QStringLiteral("--song takes a song number from 1.");
    if (!error.isEmpty()) {
        line.action = CommandLine::Action::Error;
        line.error = error;
        line.dataDir.reset();
        return line;
    }
    if (recognizing || aligning) {
        line.action = CommandLine::Action::Song;
        line.songArguments = {recognizing ? QStringLiteral("--recognize") : QStringLiteral("--align"),
                              recognizing ? *recognizing : *aligning, QStringLiteral("-o"), *output};
    }
    if (importing || exporting) {
        line.action = CommandLine::Action::Song;
        line.songArguments = {importing ? QStringLiteral("--import") : QStringLiteral("--export"),
                              importing ? *importing : *exporting, QStringLiteral("-o"), *output};
        if (naming)
            line.songArguments << QStringLiteral("--naming") << *naming;
        if (song)
            line.songArguments << QStringLiteral("--song") << *song;
    }
    return line;
}

QString usageText(const QString &program)
{
    const QString name = QFileInfo(program).fileName();
    return QStringLiteral(
               "Использование: %1 [--data ПАПКА]\n"
               "       %1 [--data ПАПКА] --import ТЕКСТ -o ФАЙЛ.ply [--naming english|german] [--song N]\n"
               "       %1 [--data ПАПКА] --export ФАЙЛ.ply -o ФАЙЛ.cho\n"
               "       %1 [--data ПАПКА] --recognize ЗАПИСЬ -o ФАЙЛ.ply\n"
               "       %1 [--data ПАПКА] --align ФАЙЛ.ply -o ФАЙЛ.ply\n"
               "       %1 [--data ПАПКА] --name-chord АППЛИКАТУРА\n"
               "       %1 --render-chord АППЛИКАТУРА [--capo ЛАД] -o ФАЙЛ.wav\n"
               "       %1 --tune ФАЙЛ.wav [--a4 ГЦ]\n"
               "Вирсалон: словарь аккордов и проигрыватель последовательностей аккордов для шестиструнной гитары.\n"
               "\n"
               "  --data ПАПКА   работать в этой папке: читать из неё 01.crd и остальные файлы\n"
               "                 и хранить в ней sp.ini (недостающие файлы копируются туда)\n"
               "  --import ТЕКСТ -o ФАЙЛ.ply\n"
               "                 превратить текст песни с аккордами (ChordPro или аккорды над\n"
               "                 словами) в последовательность и напечатать, какие аккорды взяты\n"
               "  --naming english|german\n"
               "                 названия нот в тексте: английские (B — си) или немецкие\n"
               "                 (H — си, B — си-бемоль); без этого ключа они угадываются по тексту\n"
               "  --song N       взять N-ю песню файла, в котором их несколько ({new_song})\n"
               "  --export ФАЙЛ.ply -o ФАЙЛ.cho\n"
               "                 записать последовательность листом ChordPro\n"
               "  --recognize ЗАПИСЬ -o ФАЙЛ.ply\n"
               "                 найти в записи (MP3, OGG, FLAC, WAV, M4A) доли и аккорды\n"
               "                 и записать последовательность, идущую в такт с записью\n"
               "  --align ФАЙЛ.ply -o ФАЙЛ.ply\n"
               "                 подогнать аккорды последовательности (в их порядке) под её\n"
               "                 запись (то же имя с .mp3, .ogg, .flac, .wav или .m4a)\n"
               "  --name-chord АППЛИКАТУРА\n"
               "                 назвать аккорд аппликатуры (x32010 или x-10-12-12-11-10, от 6-й\n"
               "                 струны к 1-й): по строке на название, лучшее первым\n"
               "  --render-chord АППЛИКАТУРА [--capo ЛАД] -o ФАЙЛ.wav\n"
               "                 записать звучание аккорда (удар от 6-й струны к 1-й) в файл WAV\n"
               "  --tune ФАЙЛ.wav [--a4 ГЦ]\n"
               "                 тюнер по записи: каждые 50 мс строка «секунды, нота, центы, Гц»\n"
               "                 (или «секунды, -» без высоты); ля первой октавы 430..450 Гц, без\n"
               "                 ключа 440\n"
               "  -h, --help     показать эту справку и выйти\n"
               "  -v, --version  показать версию и выйти\n"
               "\n"
               "Без --data программа работает в текущей папке, если в ней есть 01.crd,\n"
               "иначе в папке данных пользователя $XDG_DATA_HOME/virsalon (~/.local/share/virsalon).\n")
        .arg(name);
}

QString versionText()
{
    return QStringLiteral("virsalon " VIRSALON_VERSION "\n");
}

bool needsNoWindow(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parseCommandLine(arguments).action != CommandLine::Action::Run;
}
