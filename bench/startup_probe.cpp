// The yardsticks of the start-up figure. Built twice:
//  - startup_probe: a bare Qt window that does nothing;
//  - startup_text_probe (PROBE_DRAWS_TEXT): the same window drawing one line
//    of Cyrillic text in the program's font, i.e. the least a window with any
//    text pays: the font configuration, one font and one shaped line.
// Each prints "shown" on standard output when it first paints, the moment the
// main program reports for its window with the chord drawn.
#include <QApplication>
#include <QWidget>
#ifdef PROBE_DRAWS_TEXT
#include "programfont.h"

#include <QPainter>
#endif

#include <cstdio>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
#ifdef PROBE_DRAWS_TEXT
        QPainter painter(this);
        painter.drawText(16, 24, QStringLiteral("Название аккорда"));
#endif
        if (m_reported)
            return;
        m_reported = true;
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef PROBE_DRAWS_TEXT
    QApplication::setFont(programFont());
#endif
    BareWindow w;
    w.resize(680, 477);
    w.show();
    return QApplication::exec();
}
