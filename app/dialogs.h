#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// Everything modal that the main window shows goes through here, so that the
// tests can answer it. Every box has the application title as its caption.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain box with one "OK" button and no icon.
    virtual void message(const QString &text) = 0;
    // The general error box: error icon, one "OK" button.
    virtual void error(const QString &text) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool confirm(const QString &text) = 0;
    // The open-file dialog; the chosen file's full path, or nothing when cancelled.
    virtual std::optional<QString> openFile(const QString &startDir, const QString &filter,
                                            const QString &defaultSuffix) = 0;
    // The "Сохранить как" dialog, opened on suggestedPath (its folder and
    // name); the chosen full path, or nothing when cancelled. Dialogs that
    // never save answer as cancelled.
    virtual std::optional<QString> saveFile(const QString &suggestedPath, const QString &filter,
                                            const QString &defaultSuffix)
    {
        (void)suggestedPath;
        (void)filter;
        (void)defaultSuffix;
        return std::nullopt;
    }
    // A question with a list to pick one item from; the index of the item
    // chosen, or nothing when cancelled. Dialogs that never ask answer as
    // cancelled.
    virtual std::optional<int> chooseItem(const QString &text, const QStringList &items)
    {
        (void)text;
        (void)items;
        return std::nullopt;
    }
};
