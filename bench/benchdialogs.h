#pragma once

// The boxes of a benchmarked window: none is shown, each one's text is kept
// so that the run can say how many came up; every question is answered no
// and no file is chosen.

#include "dialogs.h"

#include <QString>
#include <QStringList>

#include <optional>

class KeptDialogs final : public Dialogs {
public:
    void message(const QString &text) override { said << text; }
    void error(const QString &text) override { said << text; }
    bool confirm(const QString &) override { return false; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override { return {}; }

    QStringList said;
};
