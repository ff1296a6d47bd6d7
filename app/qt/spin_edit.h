#pragma once

#include <QLineEdit>

#include <cstdint>
#include <optional>
#include <string_view>

class QToolButton;

namespace kartiva {

// The integer that a spin edit's text holds: optional leading blanks, an optional sign, then
// decimal digits or a hexadecimal number after "$" or "0x", and nothing else. Anything else, a
// lone sign or a value outside 32 bits, is not an integer.
std::optional<std::int32_t> SpinEditInteger(std::string_view text);

// True for the characters that may be typed into a spin edit: the digits, "+", "-", the decimal
// separator and control characters other than Enter (carriage return).
bool SpinEditAcceptsChar(char c, char decimalSeparator);

// An edit field with up and down buttons holding an integer between MinValue and MaxValue. Its
// text is free within the typing rules; the value is the text read as an integer, or MinValue
// when the text is not one. Stepping (buttons, arrow keys) keeps the value within the bounds,
// and leaving the field rewrites an integer outside them as the nearer bound.
class SpinEdit : public QLineEdit {
public:
    explicit SpinEdit(QWidget* parent);

    std::int32_t MinValue = 0;
    std::int32_t MaxValue = 100;
    std::int32_t Increment = 1;

    std::int32_t Value() const;
    // Shows the value, brought within the bounds.
    void SetValue(std::int32_t value);

    void StepUp() { SetValue(Value() + Increment); }
    void StepDown() { SetValue(Value() - Increment); }

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::int32_t Bounded(std::int32_t value) const;

    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace kartiva
