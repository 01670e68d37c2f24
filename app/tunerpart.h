#pragma once

// The tuner in the main window ("Вид → Тюнер", Ctrl+T).
//
//   turned on  → the panel lies over the identify panel's controls (the board
//                stays); the reference and the preset are read from sp.ini
//                (TunerA4, TunerPreset) the first time; the engine starts on
//                the chosen input; a source that cannot start shows one line,
//                "Микрофон недоступен: …", and nothing else changes
//   every 40 ms (the display timer, on the program's clock)
//              → the engine's latest reading: the note with its octave, the
//                needle (−50..+50 cents, green within ±3), the cents with one
//                decimal, Hz with two; the string of the preset whose open
//                note it is lit on the nut (a green mark in column 0)
//   A4 / preset changed → kept in sp.ini at once (written only once changed)
//   turned off → the engine stops, the panel hides, the chord is drawn again
//
// Capture and pitch run on the sample source's thread (tuner/tunerengine.h);
// the window's thread only reads the latest reading.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class BoardPanel;
class FormStorage;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QWidget;
class Timer;
class TimerFactory;
class TunerNeedle;

namespace tuner {
class SampleSource;
class TunerEngine;
} // namespace tuner

class TunerPart : public QObject {
    Q_OBJECT
public:
    struct Services {
        QWidget *client = nullptr;        // the window's client area
        QMenu *viewMenu = nullptr;        // gets "Тюнер"
        BoardPanel *board = nullptr;      // the nut is lit on it
        TimerFactory *timers = nullptr;
        std::function<FormStorage &()> settings;              // the main window's store (made after the part)
        std::function<void(const std::function<void()> &)> guard; // the window's error handler
        std::function<void()> redrawChord;                    // when the tuner goes away
    };
    TunerPart(Services services, std::unique_ptr<tuner::SampleSource> source);
    ~TunerPart() override;

    [[nodiscard]] QAction *action() const { return m_action; }
    [[nodiscard]] QWidget *panel() const { return m_panel; }
    [[nodiscard]] bool active() const;
    void setActive(bool on);

    // What the panel shows, for tests and for the screen reader.
    [[nodiscard]] QString noteText() const;
    [[nodiscard]] QString centsText() const;
    [[nodiscard]] QString hzText() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] int litString() const { return m_litString; } // 0: none
    [[nodiscard]] double needleCents() const;                   // NaN: no needle
    [[nodiscard]] QComboBox *inputList() const { return m_inputs; }
    [[nodiscard]] QComboBox *presetList() const { return m_presets; }
    [[nodiscard]] QDoubleSpinBox *a4Box() const { return m_a4; }

    // One update of the display, as the timer makes it.
    void refresh();

private:
    void build();
    void readSettings();
    void startEngine();
    void lightString(int s);

    Services m_s;
    std::unique_ptr<tuner::TunerEngine> m_engine;
    std::unique_ptr<Timer> m_timer;
    QAction *m_action = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_string = nullptr;
    QLabel *m_cents = nullptr;
    QLabel *m_hz = nullptr;
    QLabel *m_status = nullptr;
    TunerNeedle *m_needle = nullptr;
    QDoubleSpinBox *m_a4 = nullptr;
    QComboBox *m_presets = nullptr;
    QComboBox *m_inputs = nullptr;
    bool m_settingsRead = false;
    bool m_loading = false;
    int m_litString = 0;
};
