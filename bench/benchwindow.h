#pragma once

// The main window as the benchmarks run it. Its boxes: none is shown, each
// one's text is kept so that the run can say how many came up; every
// question is answered no and no file is chosen.

#include "benchsupport.h"
#include "dialogs.h"
#include "tfmmain.h"
#include "timer.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class KeptDialogs final : public Dialogs {
public:
    void message(const QString &text) override { said << text; }
    void error(const QString &text) override { said << text; }
    bool confirm(const QString &) override { return false; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override { return {}; }

    QStringList said;
};

// The window shown on the current folder's data, with Qt's timers and no
// media player; the application must be there.
struct ShownWindow {
    KeptDialogs dialogs;
    std::unique_ptr<TimerFactory> timers = makeQtTimerFactory();
    NoSound sound;
    TfmMain w{dialogs, *timers, sound};

    ShownWindow()
    {
        w.show();
        QCoreApplication::processEvents();
    }
};
