/*
 * Turns the argument list into one Command value, or a UsageError with a message, using
 * QCommandLineParser. parseCommandLine registers every program option plus Qt's own GUI options
 * and parses them. It answers --help and --version before anything else, then reads --data and
 * hands the rest to readCommand. readCommand checks that at most one command is given and that
 * every companion option belongs to it. Errors from singleValue are collected in a shared error
 * string that keeps only the first one, while needsNoWindow runs the same parse on raw argv to
 * decide whether a window is needed.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

#ifndef VIRSALON_VERSION
// Used when the build defines no version, so versionText still forms a complete string.
#define VIRSALON_VERSION "0"
#endif

namespace {

// Highest capo fret accepted by --render-chord; the message below states the same 0..7 range.
constexpr int MaxCapo = 7;
// --transpose accepts -MaxShift..MaxShift, that is -11..11.
constexpr int MaxShift = 11;

// Holds one QCommandLineOption per program option, and their addresses are passed to parseError
// and readCommand. An option built with a value name takes a value; the others are flags.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}};
    // --data is not a command: it may go with any of them and is read before readCommand.
    QCommandLineOption data{QStringLiteral("data"), QString(), QStringLiteral("DIR")};
    // The commands: exactly one at a time.
    QCommandLineOption importSheet{QStringLiteral("import"), QString(), QStringLiteral("SHEET")};
    QCommandLineOption exportSheet{QStringLiteral("export"), QString(), QStringLiteral("PLY")};
    QCommandLineOption recognize{QStringLiteral("recognize"), QString(), QStringLiteral("AUDIO")};
    QCommandLineOption align{QStringLiteral("align"), QString(), QStringLiteral("PLY")};
    QCommandLineOption nameChord{QStringLiteral("name-chord"), QString(), QStringLiteral("SHAPE")};
    QCommandLineOption renderChord{QStringLiteral("render-chord"), QString(), QStringLiteral("SHAPE")};
    // The number is the option's own value, so that "--transpose -3" is read
    // as -3 and not as an option.
    QCommandLineOption transpose{QStringLiteral("transpose"), QString(), QStringLiteral("N")};
    // The only command that is a flag; its song comes from the positional argument.
    QCommandLineOption suggestCapo{QStringLiteral("suggest-capo")};
    QCommandLineOption tune{QStringLiteral("tune"), QString(), QStringLiteral("WAV")};
    // What goes with them.
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("FILE")};
    QCommandLineOption capo{QStringLiteral("capo"), QString(), QStringLiteral("N")};
    // With --import: the naming of the notes and the song of a file with several.
    QCommandLineOption naming{QStringLiteral("naming"), QString(), QStringLiteral("english|german")};
    QCommandLineOption song{QStringLiteral("song"), QString(), QStringLiteral("N")};
    // --a4 goes only with --tune and is checked against tuner::MinA4..MaxA4.
    QCommandLineOption a4{QStringLiteral("a4"), QString(), QStringLiteral("HZ")};
};

QString dashed(const QString &name)
{
    // One-letter names get one dash and longer names two: "o" gives "-o", "platform" gives
    // "--platform".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The single value of an option that may be given once; the first mistake
// found is kept in error.
std::optional<QString> singleValue(const QCommandLineParser &parser, const QCommandLineOption &option,
                                   QString &error)
{
    // An absent option is not an error; only a repeated or empty value sets error.
    if (!parser.isSet(option))
        return std::nullopt;
    const QStringList values = parser.values(option);
    // Example: "-o a -o b" gives two values, and the message names the option by its last, long
    // name: "--output takes one value."
    if (values.size() > 1 || values.constFirst().isEmpty()) {
        if (error.isEmpty())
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

// The options are hidden from --help. Each option with a value takes one named "value"; the flags
// take none.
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

// The parser's mistake in the program's words: an option left without its
// value at the end of the line is named as such.
QString parseError(const QCommandLineParser &parser, const QStringList &arguments,
                   std::initializer_list<const QCommandLineOption *> options)
{
    // Only the final argument is examined, because a value-taking option at the very end is the
    // one case where the parser's own wording is replaced. With fewer than two arguments there is
    // nothing after the program name.
    const QString last = arguments.size() > 1 ? arguments.constLast() : QString();
    QString name = last;
    // Strips every leading dash, so both -o and --output match the option's names.
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    // An argument containing '=' already carries its value, so the parser's own text is kept for
    // it.
    if (last.startsWith(QLatin1Char('-')) && !name.contains(QLatin1Char('='))) {
        for (const QCommandLineOption *option : options) {
            if (option->valueName().isEmpty() || !option->names().contains(name))
                continue;
            const QString longName = option->names().constLast();
            // The chord commands get a message that shows an example shape instead of the generic
            // one.
            if (longName == u"name-chord" || longName == u"render-chord")
                return QStringLiteral("--%1: нужна аппликатура, например x32010").arg(longName);
            return QStringLiteral("--%1 takes one value.").arg(longName);
        }
    }
    // Any other failure, such as an unknown option, uses QCommandLineParser's text.
    return parser.errorText();
}

// The command, its options checked; the first mistake in error.
Command readCommand(const QCommandLineParser &parser, const Options &o, QString &error)
{
    // Exactly one command.
    QStringList given;
    // Collects each command set by the user, by its long name and in this fixed order. As a
    // result, given[0] and given[1] below follow this list rather than the command line.
    for (const QCommandLineOption *option : {&o.importSheet, &o.exportSheet, &o.recognize, &o.align, &o.nameChord,
                                             &o.renderChord, &o.transpose, &o.suggestCapo, &o.tune}) {
        if (parser.isSet(*option))
            given << option->names().constLast();
    }
    const QStringList positional = parser.positionalArguments();
    // True when every given command belongs to group; used to pick a more specific message for two
    // commands of the same family.
    const auto only = [&given](std::initializer_list<const char *> group) {
        for (const QString &name : given) {
            if (std::none_of(group.begin(), group.end(), [&name](const char *g) { return name == QLatin1String(g); }))
                return false;
        }
        return true;
    };
    // --tune is checked before the count of commands. So "--tune x --import y" is reported as an
    // option --tune does not take, not as two commands.
    if (given.contains(QStringLiteral("tune"))) {
        // The tuner takes its recording and --a4, nothing else.
        for (const QString &name : parser.optionNames()) {
            if (name != u"tune" && name != u"a4")
                return UsageError{
                    QStringLiteral("--tune takes a WAV file and at most --a4 HZ; '%1' is neither.").arg(dashed(name))};
        }
        if (!positional.isEmpty())
            return UsageError{QStringLiteral("--tune takes a WAV file and at most --a4 HZ; '%1' is neither.")
                                  .arg(positional.constFirst())};
    }
    // Example: --import with --export hits the first group. --import with --transpose belongs to
    // no single group and gets the generic message naming both.
    if (given.size() > 1) {
        if (only({"import", "export", "recognize", "align"}))
            return UsageError{QStringLiteral("--import, --export, --recognize and --align cannot be given together.")};
        if (only({"name-chord", "render-chord"}))
            return UsageError{QStringLiteral("одна команда за раз")};
        if (only({"transpose", "suggest-capo"}))
            return UsageError{QStringLiteral("--transpose и --suggest-capo не даются вместе.")};
        return UsageError{QStringLiteral("--%1 and --%2 cannot be given together.").arg(given[0], given[1])};
    }
    // Empty when no command was given; value(0) returns a default QString on an empty list.
    const QString command = given.value(0);

    // The song of the practice commands is the one positional argument.
    const bool practice = command == u"transpose" || command == u"suggest-capo";
    // The practice commands take the song file as a positional argument; every other command
    // accepts none.
    if (practice && positional.isEmpty())
        return UsageError{QStringLiteral("не указан файл последовательности (.ply).")};
    if (practice && positional.size() > 1)
        return UsageError{QStringLiteral("лишний или неполный аргумент «%1».").arg(positional[1])};
    if (!practice && !positional.isEmpty())
        return UsageError{QStringLiteral("Unexpected argument '%1'.").arg(positional.constFirst())};

    // All companion options are read before any check, so the first malformed one is the error
    // reported. A bad value stops here, before the rules on which option goes with which command.
    const std::optional<QString> output = singleValue(parser, o.output, error);
    const std::optional<QString> capo = singleValue(parser, o.capo, error);
    const std::optional<QString> naming = singleValue(parser, o.naming, error);
    const std::optional<QString> song = singleValue(parser, o.song, error);
    const std::optional<QString> a4 = singleValue(parser, o.a4, error);
    if (!error.isEmpty())
        return UsageError{error};
    // The four commands that produce a file. render-chord and transpose check -o themselves below,
    // with their own messages.
    const bool writes = command == u"import" || command == u"export" || command == u"recognize" || command == u"align";
    if (output && command.isEmpty())
        return UsageError{QStringLiteral("-o goes with --import, --export, --recognize or --align.")};
    if (writes && !output)
        return UsageError{QStringLiteral("-o names the file to write.")};
    if ((naming || song) && command != u"import")
        return UsageError{QStringLiteral("--naming and --song go with --import.")};
    // --name-chord takes only its shape. This check comes before the general --capo rule, so its
    // own message wins.
    if (command == u"name-chord" && (output || capo))
        return UsageError{QStringLiteral("--name-chord берёт только аппликатуру")};
    if (capo && command != u"render-chord")
        return UsageError{QStringLiteral("--capo goes with --render-chord.")};
    if (a4 && command != u"tune")
        return UsageError{QStringLiteral("--a4 goes with --tune.")};
    if (command == u"suggest-capo" && output)
        return UsageError{QStringLiteral("-o не нужен для --suggest-capo.")};

    // Reads a command's own value. Any error it finds lands in the same error string, and an
    // absent value becomes an empty QString.
    const auto value = [&](const QCommandLineOption &option) {
        const std::optional<QString> v = singleValue(parser, option, error);
        return v.value_or(QString());
    };
    // No command and no stray options: the program opens its window.
    if (command.isEmpty())
        return RunWindow{};
    if (command == u"import") {
        // Starts from the defaults: naming unset so that it is guessed, and song 1.
        ImportCommand c{value(o.importSheet), *output, std::nullopt, 1};
        if (naming && *naming != u"english" && *naming != u"german")
            return UsageError{QStringLiteral("--naming takes english or german.")};
        if (naming)
            c.naming = *naming == u"english" ? NoteNaming::English : NoteNaming::German;
        // toInt gives 0 for non-numeric text, so "--song abc" and "--song 0" are both rejected.
        if (song && !(song->toInt() >= 1))
            return UsageError{QStringLiteral("--song takes a song number from 1.")};
        if (song)
            c.song = song->toInt();
        // value(o.importSheet) may have added an error, such as a repeated --import, which is then
        // reported instead of the command.
        return error.isEmpty() ? Command(c) : UsageError{error};
    }
    if (command == u"export")
        return ExportCommand{value(o.exportSheet), *output};
    if (command == u"recognize")
        return RecognizeCommand{value(o.recognize), *output};
    if (command == u"align")
        return AlignCommand{value(o.align), *output};
    if (command == u"name-chord")
        return NameChordCommand{value(o.nameChord)};
    if (command == u"render-chord") {
        if (!output)
            return UsageError{QStringLiteral("--render-chord: -o называет файл WAV")};
        bool ok = true;
        // Without --capo the fret is 0 and ok stays true; "--capo 9" parses but falls outside
        // 0..MaxCapo.
        const int fret = capo ? capo->toInt(&ok) : 0;
        if (!ok || fret < 0 || fret > MaxCapo)
            return UsageError{QStringLiteral("--capo: лад от 0 до 7")};
        return RenderChordCommand{value(o.renderChord), *output, fret};
    }
    if (command == u"transpose") {
        if (!output)
            return UsageError{QStringLiteral("для --transpose нужен -o ФАЙЛ.ply.")};
        const QString shift = value(o.transpose);
        // ok starts false, so only a successful toInt accepts the value: "--transpose -3" gives
        // steps -3, while "--transpose up" is reported.
        bool ok = false;
        const int steps = shift.toInt(&ok);
        if (!ok || steps < -MaxShift || steps > MaxShift)
            return UsageError{
                QStringLiteral("--transpose принимает число полутонов от -11 до 11, а не «%1».").arg(shift)};
        // positional holds exactly one entry here, as checked above.
        return TransposeCommand{steps, positional.constFirst(), *output};
    }
    if (command == u"suggest-capo")
        return SuggestCapoCommand{positional.constFirst()};
    // --tune
    bool ok = true;
    const double hz = a4 ? a4->toDouble(&ok) : tuner::DefaultA4;
    // Without --a4 the default pitch is used. Otherwise the text must parse and lie in
    // MinA4..MaxA4, and because the comparison is negated, a NaN also fails.
    if (!ok || !(hz >= tuner::MinA4 && hz <= tuner::MaxA4))
        return UsageError{QStringLiteral("--a4 takes a frequency from 430 to 450 Hz.")};
    return TuneCommand{value(o.tune), hz};
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    // The Options and the parser live for this call only; the option pointers are handed down and
    // not kept.
    const Options o;
    const std::initializer_list<const QCommandLineOption *> options = {
        &o.help,   &o.version,   &o.data,        &o.importSheet, &o.exportSheet, &o.recognize,
        &o.align,  &o.nameChord, &o.renderChord, &o.transpose,   &o.suggestCapo, &o.tune,
        &o.output, &o.capo,      &o.naming,      &o.song,        &o.a4};
    QCommandLineParser parser;
    // Single-dash words such as -platform are read as long options, the way Qt's GUI reads them,
    // not as bundles of one-letter flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QCommandLineOption *option : options)
        parser.addOption(*option);
    addQtOptions(parser);

    CommandLine line;
    // A parse failure is reported before --help is looked at, so "--help --bogus" is still an
    // error.
    if (!parser.parse(arguments)) {
        line.command = UsageError{parseError(parser, arguments, options)};
        return line;
    }
    // --help wins over --version and over any command given with it, and neither is checked
    // against the other options.
    if (parser.isSet(o.help)) {
        line.command = HelpCommand{};
        return line;
    }
    if (parser.isSet(o.version)) {
        line.command = VersionCommand{};
        return line;
    }
    QString error;
    line.dataDir = singleValue(parser, o.data, error);
    // A bad --data value skips readCommand entirely, so only that error is reported.
    line.command = error.isEmpty() ? readCommand(parser, o, error) : Command(UsageError{error});
    // Also drops a well-formed --data when readCommand found a mistake.
    if (std::holds_alternative<UsageError>(line.command))
        line.dataDir.reset();
    return line;
}

QString usageText(const QString &program)
{
    // Only the file name of the program path appears in the usage lines.
    const QString name = QFileInfo(program).fileName();
    return QStringLiteral(
               "Использование: %1 [--data ПАПКА]\n"
               "       %1 [--data ПАПКА] --import ТЕКСТ -o ФАЙЛ.ply [--naming english|german] [--song N]\n"
               "       %1 [--data ПАПКА] --export ФАЙЛ.ply -o ФАЙЛ.cho\n"
               "       %1 [--data ПАПКА] --recognize ЗАПИСЬ -o ФАЙЛ.ply\n"
               "       %1 [--data ПАПКА] --align ФАЙЛ.ply -o ФАЙЛ.ply\n"
               "       %1 [--data ПАПКА] --name-chord АППЛИКАТУРА\n"
               "       %1 --render-chord АППЛИКАТУРА [--capo ЛАД] -o ФАЙЛ.wav\n"
               "       %1 [--data ПАПКА] --transpose N ФАЙЛ.ply -o ФАЙЛ.ply\n"
               "       %1 [--data ПАПКА] --suggest-capo ФАЙЛ.ply\n"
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
               "                 записать звучание аккорда (удар от 6-й струны к 1-й) в файл WAV;\n"
               "                 с каподастром лады считаются от него\n"
               "  --transpose N ФАЙЛ.ply -o ФАЙЛ.ply\n"
               "                 сдвинуть все аккорды на N полутонов (-11..11) с тем же временем\n"
               "  --suggest-capo ФАЙЛ.ply\n"
               "                 положения каподастра 0..7, самое удобное первым: лад, сложность,\n"
               "                 формы аккордов\n"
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

// argv is decoded with the local 8-bit encoding and parsed in full, so a faulty command line also
// counts as needing no window and is answered on the terminal.
bool needsNoWindow(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return !std::holds_alternative<RunWindow>(parseCommandLine(arguments).command);
}
