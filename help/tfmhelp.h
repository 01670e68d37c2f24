#pragma once

#include "formstorage.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTextEdit;

// The help window: the user guide "help.rtf", read-only, in a small window of
// fixed size. It is made hidden at start-up, right after the main window, and
// lives until the end of the run; opening and closing only show and hide it.
// It is modeless: the main window stays usable while it is open.
//
// Opening (showHelp, or any other show):
//   already visible   → brought to the front; nothing is restored or loaded;
//   hidden            → FP1 restores the placement from section "Help" of the
//                       settings file → FormShow loads "help.rtf" from the
//                       current directory into reHelp → at the first opening
//                       of the run the window is centred over the main window
//                       → the window becomes visible → the errors met on the
//                       way go to the error handler.
// Closing (close box, Alt+F4): FP1 saves the placement, the window hides and
// keeps its text until the next opening reloads the file.
// Destruction: FP1 saves once more when the window is still open ("Visible"=1).
//
// Failures, all through the error handler, the window being shown or hidden
// all the same: "Cannot open file help.rtf" (the old text stays), "Failed to
// Load Stream" (the bytes are neither rich nor plain text; the old text
// stays), "Unable to write to <settings file>" at closing.
class TfmHelp : public QWidget {
    Q_OBJECT

public:
    // The application's general error handler.
    using ErrorHandler = std::function<void(const QString &)>;

    // Size of the client area, in device-independent pixels.
    static constexpr int ClientWidth = 431;
    static constexpr int ClientHeight = 315;

    // The file shown, looked up in the current directory at every opening.
    static QString helpFileName() { return QStringLiteral("help.rtf"); }

    // mainWindow: the window the first opening centres over (may be null: no
    // centring). parent: the owner; with a parent the help window is still a
    // window of its own.
    TfmHelp(QWidget *mainWindow, ErrorHandler reportError, QWidget *parent = nullptr);
    ~TfmHelp() override;

    // Gives FP1 the path of the settings file (that of the main window's store).
    void FormCreate(const QString &iniPath);

    // The opening, for the help button and the menu item "Помощь".
    void showHelp();

    void setVisible(bool visible) override;

    QTextEdit *reHelp = nullptr; // the guide, filling the client area
    FormStorage FP1;             // placement of the window, section "Help"

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Loads the help file into reHelp; throws AppError.
    void FormShow();
    void centreOverMainWindow();
    void report(const QString &message);

    QWidget *m_mainWindow;
    ErrorHandler m_reportError;
    bool m_centred = false;   // the first opening of the run is done
    bool m_opening = false;   // inside an opening: errors wait until it ends
    QStringList m_heldErrors; // errors met during the opening
};
