// The program's style: the main window comes up without any image format
// plugin being loaded, and what it draws itself (the menu bar's overflow
// arrows, the group boxes' frame) is what the platform's style would have drawn.
#include "programstyle.h"
#include "testsupport.h"
#include "tfmmain.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>

namespace {

// The image format plugins mapped into this process.
QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("<cannot read /proc/self/maps>")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("/imageformats/");
        if (at >= 0) {
            const QString name = QString::fromLocal8Bit(line.mid(at + 14));
            if (!found.contains(name))
                found << name;
        }
    }
    return found;
}

} // namespace

class TestProgramStyle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // First: nothing in this process may have read an image before it.
    void mainWindowLoadsNoImagePlugin();
    void extensionArrowsAreTheStyleOwn();
    void groupBoxFrames_data();
    void groupBoxFrames();
};

void TestProgramStyle::initTestCase()
{
    QApplication::setStyle(new ProgramStyle);
}

void TestProgramStyle::mainWindowLoadsNoImagePlugin()
{
    QCOMPARE(loadedImagePlugins(), QStringList());
    WindowFixture f;
    TfmMain &w = f.shown();
    // Paint all of it, menu bar included, as the first showing does.
    const QImage picture = w.grab().toImage();
    QVERIFY(!picture.isNull());
    QVERIFY(w.menuBar()->isVisible());
    QCOMPARE(loadedImagePlugins(), QStringList());
}

void TestProgramStyle::extensionArrowsAreTheStyleOwn()
{
    ProgramStyle ours;
    QProxyStyle platform; // the style ours is based on, left to itself
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon mine = ours.standardIcon(which);
        const QIcon theirs = platform.standardIcon(which);
        QVERIFY(!mine.isNull());
        QCOMPARE(mine.availableSizes(), theirs.availableSizes());
        for (const QSize &size : theirs.availableSizes())
            QCOMPARE(mine.pixmap(size).toImage(), theirs.pixmap(size).toImage());
    }
    // Everything else is the platform style's own.
    QCOMPARE(ours.standardIcon(QStyle::SP_DialogOkButton).availableSizes(),
             platform.standardIcon(QStyle::SP_DialogOkButton).availableSizes());
}

void TestProgramStyle::groupBoxFrames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("checkable");
    QTest::newRow("titled, as the search mode group") << QStringLiteral("Поиск следующего") << false;
    QTest::newRow("untitled, as the capo row") << QString() << false;
    QTest::newRow("checkable") << QStringLiteral("Звук") << true;
}

void TestProgramStyle::groupBoxFrames()
{
    QFETCH(QString, title);
    QFETCH(bool, checkable);
    const auto picture = [&](QStyle *style) {
        QGroupBox box(title);
        box.setStyle(style);
        box.setCheckable(checkable);
        auto *layout = new QVBoxLayout(&box);
        layout->addWidget(new QRadioButton(QStringLiteral("Ближе к 0-му ладу")));
        box.resize(153, 89);
        return box.grab().toImage();
    };
    ProgramStyle ours;
    QProxyStyle platform;
    QCOMPARE(picture(&ours), picture(&platform));
}

QTEST_MAIN(TestProgramStyle)
#include "tst_programstyle.moc"
