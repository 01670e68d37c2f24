// The yardstick of the start-up figure: a bare Qt window that does nothing.
// It prints "shown" on standard output when it first paints, the moment the
// main program reports for its window with the chord drawn.
#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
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
    BareWindow w;
    w.resize(680, 477);
    w.show();
    return QApplication::exec();
}
