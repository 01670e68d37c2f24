#pragma once

// The interval field of the player panel: a spin edit for a decimal number.
//
// Its text is what counts. Code assigns any text (assignText), which is shown
// as it is, neither limited nor reformatted. The user may type digits and one
// decimal separator of the locale, at most MaxTyped characters; the arrows and
// the Up/Down keys add or take Increment, within Minimum..Maximum, and write
// the value with Decimals decimals. Typed text keeps to Minimum..Maximum too:
// a typed value above Maximum is not taken while it is typed, and becomes
// Maximum when editing ends (Enter, or the focus leaves), as a spin box
// does. Every change of the text raises OnChange:
// directly when code assigned it (errors go back to the assigning code), through
// EventEntry::run when the user made it.

#include <QAbstractSpinBox>
#include <QLocale>

#include <functional>
#include <optional>

class FloatSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit FloatSpinEdit(QWidget *parent);

    static constexpr int Decimals = 3;
    static constexpr double Increment = 0.01;
    static constexpr double Minimum = 0.0;
    static constexpr double Maximum = 10.0;
    static constexpr int MaxTyped = 5;

    // Sets the text from code; raises OnChange when the text changes.
    void assignText(const QString &text);
    // The text read as a number in the locale, or nothing.
    [[nodiscard]] std::optional<double> value() const;

    void stepBy(int steps) override;

    std::function<void()> OnChange;

protected:
    [[nodiscard]] QValidator::State validate(QString &input, int &pos) const override;
    void focusOutEvent(QFocusEvent *e) override;
    [[nodiscard]] StepEnabled stepEnabled() const override;

private:
    void textEdited();
    void editingEnded();
    [[nodiscard]] QString valueText(double v) const;

    bool m_assigning = false;
    bool m_typed = false; // the user has typed since code last assigned the text
    // While the focus leaves, why: a focus taken away by code (clearFocus)
    // ends no editing.
    std::optional<Qt::FocusReason> m_leaving;
};
