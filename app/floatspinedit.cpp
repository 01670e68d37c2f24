/*
 * Provides a spin field that keeps its value as locale text and reads it back through value. A
 * value assigned from code goes through assignText, which calls OnChange directly. Typing reaches
 * textEdited, which runs OnChange through EventEntry unless m_assigning marks a change made by
 * code. A typed value above Maximum raises nothing until editing ends; editingEnded then replaces
 * it with Maximum. validate limits typing to ASCII digits and at most one decimal separator.
 */
#include "floatspinedit.h"

#include "controls.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <cmath>

FloatSpinEdit::FloatSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { textEdited(); });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { editingEnded(); });
}

void FloatSpinEdit::assignText(const QString &text)
{
    if (text == lineEdit()->text())
        return;
    m_assigning = true;
    // Clearing m_typed makes a later editingFinished do nothing for text set by code.
    m_typed = false;
    lineEdit()->setText(text); // setText bypasses the typing rules of validate()
    m_assigning = false;
    if (OnChange)
        OnChange();
}

void FloatSpinEdit::textEdited()
{
    if (m_assigning)
        return;
    m_typed = true;
    // A typed value beyond the field's range waits for the end of editing.
    if (const auto v = value(); v && *v > Maximum)
        return;
    EventEntry::run(OnChange);
}

void FloatSpinEdit::focusOutEvent(QFocusEvent *e)
{
    // The reason is kept only while the base handler runs, because editingFinished is emitted
    // inside it.
    m_leaving = e->reason();
    QAbstractSpinBox::focusOutEvent(e); // emits editingFinished
    m_leaving.reset();
}

void FloatSpinEdit::editingEnded()
{
    if (m_assigning || !m_typed || isReadOnly())
        return;
    // A focus taken away by code (clearFocus) ends no editing.
    if (m_leaving == Qt::OtherFocusReason)
        return;
    if (const auto v = value(); v && *v > Maximum) {
        lineEdit()->setText(valueText(Maximum)); // raises OnChange through textEdited
        lineEdit()->selectAll();
    }
}

QString FloatSpinEdit::valueText(double v) const
{
    QLocale l;
    // Group separators are left out because value() rejects them and must be able to read this
    // text back.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', Decimals);
}

std::optional<double> FloatSpinEdit::value() const
{
    QLocale l;
    l.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = l.toDouble(lineEdit()->text(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void FloatSpinEdit::stepBy(int steps)
{
    // Unreadable text steps from Minimum. The rounding to three decimals removes binary drift,
    // such as 0.1 + 0.2 giving 0.30000000000000004.
    double v = value().value_or(Minimum) + steps * Increment;
    v = std::clamp(v, Minimum, Maximum);
    v = std::round(v * 1000.0) / 1000.0;
    lineEdit()->setText(valueText(v));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled FloatSpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const auto v = value();
    // Unreadable text keeps both arrows enabled, so that stepping can restart from Minimum.
    if (!v)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (*v < Maximum)
        e |= StepUpEnabled;
    if (*v > Minimum)
        e |= StepDownEnabled;
    return e;
}

QValidator::State FloatSpinEdit::validate(QString &input, int &) const
{
    // What the user may type. A longer text that code put there may still be
    // shortened.
    if (input.size() > MaxTyped && input.size() >= lineEdit()->text().size())
        return QValidator::Invalid;
    const QString separator = QLocale().decimalPoint();
    int separators = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (input.at(i).isDigit() && input.at(i).unicode() < 128)
            continue;
        // A separator may be more than one character, so the loop skips past the rest of it. A
        // minus sign or a non-ASCII digit is refused, and empty input counts as Acceptable.
        if (QStringView(input).mid(i).startsWith(separator)) {
            ++separators;
            i += separator.size() - 1;
            continue;
        }
        return QValidator::Invalid;
    }
    if (separators > 1)
        return QValidator::Invalid;
    return QValidator::Acceptable;
}
