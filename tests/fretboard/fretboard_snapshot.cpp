// Renders the board panel with a sample chord into a PNG file.
//
//   QT_QPA_PLATFORM=offscreen fretboard_snapshot out.png [lr] [td] [cap]
//
// lr and td are 0 or 1 (mirroring), cap the capo fret 0..7. The sample chord
// shows every kind of mark.

#include "boardgeometry.h"
#include "boardpanel.h"
#include "chordvariant.h"
#include "marksgrid.h"
#include "variantmarks.h"

#include <QApplication>
#include <QLabel>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 2) {
        err << "usage: fretboard_snapshot out.png [lr] [td] [cap]\n";
        return 2;
    }
    const bool lr = args.size() > 2 && args.at(2) == QStringLiteral("1");
    const bool td = args.size() > 3 && args.at(3) == QStringLiteral("1");
    const int cap = args.size() > 4 ? args.at(4).toInt() : 0;

    // The open C shape (x32010), moved up by the capo: root on string 5 (green),
    // alternate bass on string 4 (red), string 6 muted with the G bass on its
    // third fret as an optional tone (ring).
    ChordVariant v;
    v.baseFret = static_cast<std::uint8_t>(std::max(cap, 0));
    v.stringFret = {0, 1, 0, 2, 3, ChordVariant::Muted}; // strings 1..6
    v.greenString = 5;
    v.redString = 4;
    v.ring1String = 6;
    v.ring1Fret = 3;
    v.present = 1;

    BoardPanel panel;
    panel.drawBoard(lr, td);
    if (cap >= 1 && cap <= 7) {
        panel.showCapo(cap, lr);
    }
    MarksGrid grid;
    if (drawMarks(v, cap, grid) != MarksResult::Drawn) {
        err << "the sample does not fit the capo\n";
        return 1;
    }
    panel.showMarks(grid);
    err << grid.toText();
    if (!panel.grab().save(args.at(1))) {
        err << "cannot write " << args.at(1) << '\n';
        return 1;
    }
    return 0;
}
