/*
 * Dispatches a parsed CommandLine to the code for its command through std::visit over the Command
 * variant, with one lambda per alternative. Commands that work on the chord library first ask
 * libraryFolder for a folder and return 1 without running when it comes back empty. render-chord
 * and tune never ask for it. Both streams are flushed once at the end, whatever command ran.
 */
#include "commandrun.h"

#include "chordcommands.h"
#include "listencommands.h"
#include "practicecommands.h"
#include "songcommands.h"
#include "tunecommand.h"

#include <QFileInfo>

#include <variant>

namespace {

// Combines the lambdas into one visitor whose overloaded operator() picks the branch by
// alternative type.
template <typename... F> struct Overloaded : F... {
    using F::operator()...;
};
// Deduction guide, so Overloaded{...} can be written without naming the lambda types.
template <typename... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

int runCommand(const CommandLine &line, const QString &program, const LibraryFolder &libraryFolder,
               QTextStream &out, QTextStream &err)
{
    // A command on the chord library: run in the folder, 1 without one.
    const auto library = [&](const auto &command, auto run) {
        const QString folder = libraryFolder();
        if (folder.isEmpty())
            return 1;
        return run(command, folder, out, err);
    };
    const int status = std::visit(
        Overloaded{
            [](const RunWindow &) { return 0; },
            [&](const HelpCommand &) {
                out << usageText(program);
                return 0;
            },
            [&](const VersionCommand &) {
                out << versionText();
                return 0;
            },
            [&](const UsageError &e) {
                err << QStringLiteral("%1: %2\n").arg(QFileInfo(program).fileName(), e.message);
                // The help hint uses the full program path, while the error line above uses only
                // its file name.
                err << QStringLiteral("Справка: %1 --help\n").arg(program);
                return 2;
            },
            [&](const ImportCommand &c) { return library(c, runImportCommand); },
            [&](const ExportCommand &c) { return library(c, runExportCommand); },
            [&](const RecognizeCommand &c) { return library(c, runRecognizeCommand); },
            [&](const AlignCommand &c) { return library(c, runAlignCommand); },
            [&](const NameChordCommand &c) { return library(c, runNameChordCommand); },
            [&](const RenderChordCommand &c) { return runRenderChordCommand(c, err); },
            [&](const TransposeCommand &c) { return library(c, runTransposeCommand); },
            [&](const SuggestCapoCommand &c) { return library(c, runSuggestCapoCommand); },
            [&](const TuneCommand &c) { return runTuneCommand(c, out, err); },
        },
        line.command);
    out.flush();
    err.flush();
    return status;
}
