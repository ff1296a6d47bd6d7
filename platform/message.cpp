/*
 * Turns error messages into display text: a full stop is added after any last byte above '.', and
 * the error's location is put in front when it has one.
 */
#include "platform/message.h"

namespace kartiva {

std::string ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::string ErrorLineText(const KartivaError& error)
{
    const std::string location = error.Location();
    const std::string text = ErrorBoxText(error.what());
    return location.empty() ? text : location + ": " + text;
}

} // namespace kartiva
