#include "commandline.h"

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
};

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
    const Options o;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(o.help);
    parser.addOption(o.version);
    parser.addOption(o.data);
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
    if (parser.isSet(o.data)) {
        const QStringList values = parser.values(o.data);
        if (values.size() > 1 || values.constFirst().isEmpty()) {
            line.action = CommandLine::Action::Error;
            line.error = QStringLiteral("--data takes one folder.");
            return line;
        }
        line.dataDir = values.constFirst();
    }
    return line;
}

QString usageText(const QString &program)
{
    const QString name = QFileInfo(program).fileName();
    return QStringLiteral(
               "Использование: %1 [--data ПАПКА]\n"
               "Вирсалон: словарь аккордов и проигрыватель последовательностей аккордов для шестиструнной гитары.\n"
               "\n"
               "  --data ПАПКА   работать в этой папке: читать из неё 01.crd и остальные файлы\n"
               "                 и хранить в ней sp.ini (недостающие файлы копируются туда)\n"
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
