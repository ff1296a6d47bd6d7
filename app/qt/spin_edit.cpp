/*
 * Parses and filters the text of SpinEdit, a line edit with up and down arrow buttons that holds a
 * 32-bit integer. SpinEditInteger reads the text; Value falls back to MinValue when it does not
 * read, and Bounded clamps to MinValue..MaxValue unless both are equal. Typed characters pass
 * through SpinEditAcceptsChar, Up and Down step the value, and leaving the field rewrites an
 * out-of-range value clamped.
 */
#include "spin_edit.h"

#include "platform/number.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

namespace kartiva {

std::optional<std::int32_t> SpinEditInteger(std::string_view text)
{
    // Only leading spaces are skipped; a trailing space is no digit and fails the text.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // A '$' or a 0x/0X after the sign switches to hex: "-$1F" gives base 16, magnitude 31, value
    // -31. A prefix with nothing after it, such as "0x", fails at the next check.
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;

    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        magnitude = magnitude * base + digit;
        // The limit is 2^31, not INT32_MAX, so "-2147483648" reads as INT32_MIN while "2147483648"
        // passes here and fails below. Checking at each digit keeps the magnitude far inside 64
        // bits on long input.
        if (magnitude > std::int64_t(1) << 31)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool SpinEditAcceptsChar(char c, char decimalSeparator)
{
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == decimalSeparator)
        return true;
    // Other control characters such as backspace pass; carriage return does not.
    return static_cast<unsigned char>(c) < 32 && c != '\r';
}

SpinEdit::SpinEdit(QWidget* parent) : QLineEdit(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    setAttribute(Qt::WA_NoMousePropagation);
    for (QToolButton* button : {m_up, m_down}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setCursor(Qt::ArrowCursor);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { StepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { StepDown(); });
}

std::int32_t SpinEdit::Value() const
{
    // Text that does not read, such as an empty field or "12.5", gives MinValue.
    return SpinEditInteger(text().toLocal8Bit().toStdString()).value_or(MinValue);
}

std::int32_t SpinEdit::Bounded(std::int32_t value) const
{
    // Equal bounds mean no limit: with both at 0, any value passes unclamped.
    if (MaxValue == MinValue)
        return value;
    return std::clamp(value, MinValue, MaxValue);
}

void SpinEdit::SetValue(std::int32_t value)
{
    setText(QString::number(Bounded(value)));
}

void SpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        StepUp();
        return;
    case Qt::Key_Down:
        StepDown();
        return;
    // Delete goes straight to the line edit: its character, 127, would be refused by the filter
    // below.
    case Qt::Key_Delete:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QByteArray typed = event->text().toLocal8Bit();
    if (typed.isEmpty()) {
        // Navigation and modifier keys carry no character.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (typed.size() == 1 && SpinEditAcceptsChar(typed[0], DecimalSeparator())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Any other character, including one that takes more than one byte in the local encoding,
    // beeps and is consumed, so it never reaches the parent.
    QApplication::beep();
    event->accept();
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    const std::int32_t value = Value();
    // Only an out-of-range value is rewritten. Text that does not read gives MinValue, which is in
    // range whenever MinValue is not above MaxValue, so such text stays as typed.
    if (Bounded(value) != value)
        SetValue(value);
    QLineEdit::focusOutEvent(event);
}

void SpinEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // Each button is two thirds of the height wide, at least 12: a height of 21 gives 14 wide, up
    // 10 high and down 11. The right text margin keeps typing from running under them.
    const int buttonWidth = std::max(12, height() * 2 / 3);
    const int upHeight = height() / 2;
    m_up->setGeometry(width() - buttonWidth, 0, buttonWidth, upHeight);
    m_down->setGeometry(width() - buttonWidth, upHeight, buttonWidth, height() - upHeight);
    setTextMargins(0, 0, buttonWidth, 0);
}

} // namespace kartiva
