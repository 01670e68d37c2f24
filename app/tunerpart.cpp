/*
 * Runs the tuner panel of the main window. A checkable "Тюнер" action in the View menu shows or
 * hides a panel of fixed layout inside the client area. While the panel is shown, a timer every 40
 * ms takes the engine's latest pitch, finds the nearest note against the chosen A4, and fills the
 * note, cents and Hz labels and the needle. It also lights the matching open string of the chosen
 * tuning on the board. The A4 value and the tuning are kept in the form settings and read back
 * once, on the first showing; the inputs are listed again at each showing.
 */
#include "tunerpart.h"

#include "boardpanel.h"
#include "formstorage.h"
#include "marksgrid.h"
#include "samplesource.h"
#include "timer.h"
#include "tunerengine.h"
#include "tuning.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

// Keys in the form settings: the A4 value as text, and the id of the chosen tuning preset.
const QString kA4Key = QStringLiteral("TunerA4");
const QString kPresetKey = QStringLiteral("TunerPreset");
constexpr int DisplayIntervalMs = 40; // 25 updates a second
// Within this many cents either way the needle is drawn green, and the green band spans the same
// range.
constexpr double GreenCents = 3.0;
// Half the width of the scale; a reading further off is drawn at its edge.
constexpr double ScaleCents = 50.0;

} // namespace

// The needle: a scale from −50 to +50 cents, green within ±3.
class TunerNeedle : public QWidget {
public:
    explicit TunerNeedle(QWidget *parent) : QWidget(parent) {}
    void setCents(double cents)
    {
        // NaN never equals itself, so without the isnan test every refresh with no pitch would
        // repaint.
        if (cents == m_cents || (std::isnan(cents) && std::isnan(m_cents)))
            return;
        m_cents = cents;
        update();
    }
    [[nodiscard]] double cents() const { return m_cents; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double margin = 8;
        const double width = this->width() - 2 * margin;
        // Maps cents to x, so −50 falls at the left margin, 0 mid-way and +50 at the right. With
        // the 470-pixel width set in build, width is 454 and 0 cents lands at 8 + 0.5 × 454 = 235.
        auto xOf = [&](double c) { return margin + (c + ScaleCents) / (2 * ScaleCents) * width; };
        const double base = height() - 14.0;
        p.fillRect(QRectF(xOf(-GreenCents), 4, xOf(GreenCents) - xOf(-GreenCents), base - 4), QColor(120, 200, 120));
        p.setPen(palette().color(QPalette::WindowText));
        for (int c = -50; c <= 50; c += 10) {
            const double x = xOf(c);
            // A tick every 10 cents; the ticks at −50, 0 and +50 are twice as long and labelled.
            p.drawLine(QPointF(x, base), QPointF(x, base - (c % 50 == 0 || c == 0 ? 14 : 7)));
            if (c % 50 == 0 || c == 0)
                p.drawText(QRectF(x - 20, base, 40, 14), Qt::AlignCenter, QString::number(c));
        }
        p.drawLine(QPointF(margin, base), QPointF(margin + width, base));
        if (!std::isnan(m_cents)) {
            // A reading of +80 cents is drawn at the +50 edge, in red.
            const double c = std::clamp(m_cents, -ScaleCents, ScaleCents);
            p.setPen(QPen(std::abs(c) <= GreenCents ? QColor(0, 130, 0) : QColor(200, 0, 0), 3));
            p.drawLine(QPointF(xOf(c), base), QPointF(xOf(c), 4));
        }
    }

private:
    // NaN stands for no reading, and then no needle is drawn.
    double m_cents = std::nan("");
};

// The engine owns the sample source. The timer comes from the services' factory and stays off
// until the panel is shown.
TunerPart::TunerPart(Services services, std::unique_ptr<tuner::SampleSource> source)
    : m_s(std::move(services))
    , m_engine(std::make_unique<tuner::TunerEngine>(std::move(source)))
    , m_timer(m_s.timers->create())
{
    build();
    m_timer->setInterval(DisplayIntervalMs);
    m_timer->onTimer = [this] { m_s.guard([this] { refresh(); }); };
}

TunerPart::~TunerPart()
{
    // The timer is stopped before the engine, so no refresh runs while the engine stops.
    m_timer->setEnabled(false);
    m_engine->stop();
}

void TunerPart::build()
{
    m_action = new QAction(QStringLiteral("Тюнер"), this);
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_action->setCheckable(true);
    m_s.viewMenu->addAction(m_action);
    // The menu item and its Ctrl+T shortcut both reach setActive through toggled.
    connect(m_action, &QAction::toggled, this, [this](bool on) { m_s.guard([this, on] { setActive(on); }); });

    m_panel = new QWidget(m_s.client);
    m_panel->setObjectName(QStringLiteral("tunerPanel"));
    m_panel->setGeometry(8, 248, 665, 202);
    m_panel->setAutoFillBackground(true);
    m_panel->hide();

    m_note = new QLabel(m_panel);
    m_note->setGeometry(16, 8, 150, 70);
    QFont big = m_note->font();
    big.setPointSize(36);
    big.setBold(true);
    m_note->setFont(big);
    m_note->setAlignment(Qt::AlignCenter);
    m_string = new QLabel(m_panel);
    m_string->setGeometry(16, 80, 150, 20);
    m_string->setAlignment(Qt::AlignCenter);

    m_needle = new TunerNeedle(m_panel);
    m_needle->setGeometry(180, 8, 470, 70);
    m_needle->setAccessibleName(QStringLiteral("Отклонение в центах"));
    m_cents = new QLabel(m_panel);
    m_cents->setGeometry(180, 80, 150, 24);
    m_hz = new QLabel(m_panel);
    m_hz->setGeometry(500, 80, 150, 24);
    m_hz->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont mid = m_cents->font();
    mid.setPointSize(14);
    m_cents->setFont(mid);
    m_hz->setFont(mid);

    auto *a4Label = new QLabel(QStringLiteral("Ля первой октавы:"), m_panel);
    a4Label->setGeometry(16, 116, 150, 24);
    m_a4 = new QDoubleSpinBox(m_panel);
    m_a4->setGeometry(170, 116, 110, 24);
    m_a4->setRange(tuner::MinA4, tuner::MaxA4);
    m_a4->setSingleStep(tuner::A4Step);
    m_a4->setDecimals(1);
    m_a4->setSuffix(QStringLiteral(" Гц"));
    m_a4->setValue(tuner::DefaultA4);
    a4Label->setBuddy(m_a4);
    m_a4->setAccessibleName(a4Label->text());

    auto *presetLabel = new QLabel(QStringLiteral("Строй:"), m_panel);
    presetLabel->setGeometry(300, 116, 60, 24);
    m_presets = new QComboBox(m_panel);
    m_presets->setGeometry(360, 116, 290, 24);
    for (const tuner::TuningPreset &p : tuner::tuningPresets())
        m_presets->addItem(p.title, p.id);
    presetLabel->setBuddy(m_presets);
    m_presets->setAccessibleName(presetLabel->text());

    auto *inputLabel = new QLabel(QStringLiteral("Вход:"), m_panel);
    inputLabel->setGeometry(16, 146, 150, 24);
    m_inputs = new QComboBox(m_panel);
    m_inputs->setGeometry(170, 146, 480, 24);
    inputLabel->setBuddy(m_inputs);
    m_inputs->setAccessibleName(inputLabel->text());
    m_status = new QLabel(m_panel);
    m_status->setGeometry(16, 174, 634, 24);

    // An A4 that is off the step is replaced by its snapped value. That setValue brings this
    // handler back with the snapped value, which is then saved and shown, so the first call saves
    // nothing.
    connect(m_a4, &QDoubleSpinBox::valueChanged, this, [this](double hz) {
        m_s.guard([this, hz] {
            const double snapped = tuner::snapA4(hz);
            if (snapped != hz) {
                m_a4->setValue(snapped);
                return;
            }
            // While readSettings loads values, the handlers do not write them back.
            if (!m_loading)
                m_s.settings().WriteTextValue(kA4Key, QString::number(snapped));
            refresh();
        });
    });
    connect(m_presets, &QComboBox::currentIndexChanged, this, [this](int) {
        m_s.guard([this] {
            if (!m_loading)
                m_s.settings().WriteTextValue(kPresetKey, m_presets->currentData().toString());
            refresh();
        });
    });
    // activated fires only on the user's choice, not on setCurrentIndex, so the engine restarts on
    // the chosen input here and nowhere else.
    connect(m_inputs, &QComboBox::activated, this, [this](int) { m_s.guard([this] { startEngine(); }); });
}

void TunerPart::readSettings()
{
    // Read once, on the first showing, so values changed later in the run are not overwritten.
    if (m_settingsRead)
        return;
    m_settingsRead = true;
    m_loading = true;
    const FormStorage &settings = m_s.settings();
    bool ok = false;
    const double a4 = settings.ReadTextValue(kA4Key, QString()).toDouble(&ok);
    // A missing or unreadable stored value gives the default; a stored one is snapped to the step.
    m_a4->setValue(ok ? tuner::snapA4(a4) : tuner::DefaultA4);
    const int preset = m_presets->findData(settings.ReadTextValue(kPresetKey, QStringLiteral("standard")));
    // An unknown stored id makes findData give −1, so the first preset is taken.
    m_presets->setCurrentIndex(std::max(0, preset));
    m_loading = false;
}

bool TunerPart::active() const
{
    return m_action->isChecked();
}

void TunerPart::setActive(bool on)
{
    // A call that differs from the action's state only sets the action; toggled calls back here
    // with matching states, and the work runs once.
    if (m_action->isChecked() != on) {
        m_action->setChecked(on); // comes back here through toggled
        return;
    }
    if (on) {
        readSettings();
        m_panel->show();
        m_panel->raise();
        // The inputs, the default first.
        QString error;
        // The input chosen before is kept by its name; if it is gone, the first input is taken.
        const QString chosen = m_inputs->currentData().toString();
        const std::vector<tuner::AudioInput> inputs = m_engine->inputs(&error);
        m_inputs->clear();
        for (const tuner::AudioInput &i : inputs)
            m_inputs->addItem(i.description, i.name);
        m_inputs->setCurrentIndex(std::max(0, m_inputs->findData(chosen)));
        // The engine is started here because setCurrentIndex does not emit activated.
        startEngine();
        m_timer->setEnabled(true);
    } else {
        m_timer->setEnabled(false);
        m_engine->stop();
        m_panel->hide();
        // On hiding, the lit string is forgotten and the chord is drawn again on the board.
        m_litString = 0;
        m_s.redrawChord();
    }
    refresh();
}

void TunerPart::startEngine()
{
    QString error;
    if (m_engine->start(m_inputs->currentData().toString(), &error))
        m_status->clear();
    else
        m_status->setText(QStringLiteral("Микрофон недоступен: %1").arg(error));
}

void TunerPart::refresh()
{
    const QString failure = m_engine->failure();
    if (!failure.isEmpty())
        m_status->setText(QStringLiteral("Микрофон недоступен: %1").arg(failure));
    // A stopped engine gives a default reading, which is shown as no pitch.
    const tuner::PitchReading r = m_engine->running() ? m_engine->latest() : tuner::PitchReading{};
    if (!r.valid()) {
        m_note->setText(QStringLiteral("—"));
        m_cents->clear();
        m_hz->clear();
        m_string->clear();
        m_needle->setCents(std::nan(""));
        // The marks are cleared only while the panel is active, so hiding the panel leaves the
        // chord just redrawn.
        if (active())
            lightString(0);
        return;
    }
    const double a4 = m_a4->value();
    const tuner::NoteReading n = tuner::nearestNote(r.hz, a4);
    // The label shows cents rounded to tenths, while the needle gets the unrounded value: 12.34
    // shows as "+12.3 цента".
    const double cents = std::round(n.cents * 10.0) / 10.0;
    m_note->setText(n.name);
    m_cents->setText((cents < 0 ? QStringLiteral("−") : QStringLiteral("+")) + QString::number(std::abs(cents), 'f', 1)
                     + QStringLiteral(" цента"));
    m_hz->setText(QString::number(r.hz, 'f', 2) + QStringLiteral(" Гц"));
    m_needle->setCents(n.cents);
    const std::optional<tuner::TuningPreset> preset = tuner::tuningPreset(m_presets->currentData().toString());
    // 0 means no string: there is no preset, or no open string of the preset has this note.
    const int s = preset ? tuner::stringOfNote(*preset, n.midi) : 0;
    m_string->setText(s ? QStringLiteral("струна %1").arg(s) : QString());
    lightString(s);
}

void TunerPart::lightString(int s)
{
    // Compared with what the board shows, not with what was last lit: a chord
    // drawn meanwhile (a click on a note button) is taken off again.
    m_litString = s;
    // The grid holds a single green mark on string s at fret 0, or nothing when s is 0.
    MarksGrid grid;
    if (s)
        grid.set(s, 0, Mark::Green);
    // The text forms of the grids are compared so that the board is redrawn only when it differs.
    if (m_s.board->marks().toText() != grid.toText())
        m_s.board->showMarks(grid);
}

QString TunerPart::noteText() const
{
    return m_note->text();
}

QString TunerPart::centsText() const
{
    return m_cents->text();
}

QString TunerPart::hzText() const
{
    return m_hz->text();
}

QString TunerPart::statusText() const
{
    return m_status->text();
}

double TunerPart::needleCents() const
{
    return m_needle->cents();
}
