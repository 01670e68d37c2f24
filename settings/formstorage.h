#pragma once

// A window's settings store: keeps the window's state (and, when asked, its
// position), a list of control properties and named values in one section of
// the settings file.
//
// The window forwards three events to its store:
//   showing (hidden → visible)  → windowShowing():    restore, then onShow
//   close query (close allowed) → windowCloseQuery(): save
//   destruction                 → windowDestroying(): save unless a save has
//                                                     completed since the last
//                                                     restore
//
// Restore: clear the saved flag; read "FormVersion" (default 0) and stop if it
// is below 0; read the placement (position when fpPosition, then the state
// when fpState); set the restored flag; assign the stored properties in list
// order (errors, also those of the handlers the assignments raise, are
// dropped); raise OnRestorePlacement; set the restored flag.
//
// A restore reads the file once: every read it makes, also those of the
// handlers it raises, sees the file as it was when the restore began, with
// the writes made since.
//
// Save (only after a restore): "FormVersion" 0, the placement keys, "Visible",
// the stored properties in list order, OnSavePlacement, then the saved flag.
// One save is one replacement of the file: everything it writes reaches the
// file together or not at all.
//
// Placement keys, in this order:
//   FormVersion=0  Flags=0  ShowCmd=1|2|3 (normal, minimised, maximised)
//   PixelsPerInch=<the screen's logical dots per inch>
//   MinMaxPos(WxH)=-1,-1,-1,-1  MinMaxPos=-1,-1,-1,-1
//   NormPos(WxH)=left,top,right,bottom  NormPos=... (the window's frame in
//   its normal state, in desktop coordinates, right and bottom exclusive)
//   Visible=0|1
// WxH is the primary screen's size at the time of the save.

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace ini {
class IniDocument;
}

class FormStorage {
public:
    enum Option { fpState = 1, fpPosition = 2 };

    // window: the window whose state is kept; section: "Main" or "Help";
    // mainWindow: true for the application's main window (minimise rule).
    FormStorage(QWidget *window, QString section, int options, bool mainWindow);
    ~FormStorage();
    FormStorage(const FormStorage &) = delete;
    FormStorage &operator=(const FormStorage &) = delete;

    // The settings file. Until it is set: the program's own name with ".INI",
    // without a folder (so it is looked up in the current directory).
    QString IniFileName() const;
    void setIniFileName(const QString &path);
    [[nodiscard]] const QString &IniSection() const { return m_section; }
    [[nodiscard]] int Options() const { return m_options; }
    static constexpr int Version = 0;

    // The owning window forwards its events here (the "take-over"):
    void windowShowing();    // on hidden→visible: restore, then calls onShow
    bool windowCloseQuery(); // close allowed (always, in this program): save; errors are reported through reportError; returns true
    void windowDestroying(); // save when the saved flag is clear (Visible=1)

    std::function<void()> onShow;                     // the window's own show handler (FormShow)
    std::function<void()> OnRestorePlacement;         // raised at the end of a restore
    std::function<void()> OnSavePlacement;            // raised at the end of a save
    std::function<void(const QString &)> reportError; // the general error handler

    // Named values of the store's section. Reads never fail: a missing file,
    // section or key, or an unreadable integer, gives the default. A write
    // outside a save replaces the file at once; inside a save it becomes part
    // of the save. A failed write throws AppError "Unable to write to %s".
    int ReadIntValue(const QString &key, int def) const;
    void WriteIntValue(const QString &key, int value);
    QString ReadTextValue(const QString &key, const QString &def) const;
    void WriteTextValue(const QString &key, const QString &value);

    [[nodiscard]] bool restored() const { return m_restored; }
    [[nodiscard]] bool saved() const { return m_saved; }
    [[nodiscard]] bool destroying() const { return m_destroying; }

    // ------------------------------------------------------- stored properties
    // One control property: its key ("rgCap_ItemIndex"), its present value as
    // text, and the assignment of a text read from the file, which follows the
    // control's own rules for assignments from code.
    struct StoredProp {
        QString key;
        std::function<QString()> read;
        std::function<void(const QString &)> assign;
    };
    void addStoredProp(StoredProp prop);
    [[nodiscard]] const std::vector<StoredProp> &StoredProps() const { return m_props; }

    // An integer property: written as decimal; a text that is no integer
    // assigns 0.
    static StoredProp intProp(QString key, std::function<int()> get, std::function<void(int)> set);
    // A boolean property: written "True" or "False"; "True" or "False" in any
    // letter case assigns, other text leaves the property as it is.
    static StoredProp boolProp(QString key, std::function<bool()> get, std::function<void(bool)> set);

    // ------------------------------------------------------- the two steps
    // Both throw on failure (an AppError for a file that cannot be written);
    // the window events above report what they throw.
    void restore();
    void save();

    // ------------------------------------------------------- screen
    // Where the placement keys come from; tests replace these.
    std::function<QSize()> screenSize;   // primary screen, in pixels
    std::function<int()> pixelsPerInch;  // logical dots per inch of the window's screen

private:
    void readPosition();
    void readState();
    void writePlacement();
    void restoreProps();
    // The copy that reads go to instead of the file: the save's or the
    // restore's; nothing outside both.
    [[nodiscard]] const ini::IniDocument *heldDocument() const;
    void report(const QString &message) const;
    void runSave();

    QWidget *m_window;
    QString m_section;
    int m_options;
    bool m_mainWindow;
    QString m_iniFileName;
    std::vector<StoredProp> m_props;
    bool m_restored = false;
    bool m_saved = false;
    bool m_destroying = false;
    // The file's contents while a save is being made.
    std::unique_ptr<ini::IniDocument> m_pending;
    // The file as read once at the start of a restore, for all the restore's
    // reads; a write meanwhile goes to the file and to this copy alike.
    std::unique_ptr<ini::IniDocument> m_restoring;
};
