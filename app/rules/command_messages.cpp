/*
 * Builds the Spanish texts of the message line for each command's outcome, and keeps the notices
 * that arrive while a command runs. OverlayMessage either counts the points drawn or gives one
 * reason for drawing nothing, checked in a fixed order: an empty file, then an unknown shape, then
 * points outside the image. CommandNotices guards its list with a mutex, so Add may be called from
 * a worker thread while Below appends the notices and clears them under the same lock.
 */
#include "app/rules/command_messages.h"

namespace kartiva {

namespace {

// The same four names as kShapeItems; any other shape text is reported as unknown.
const char* const kShapeNames[] = {"Puntos", "Circulo", "Triangulo", "Cuadrado"};

std::string Count(std::uint64_t n, const char* one, const char* many)
{
    // Only exactly 1 takes the singular: 1 gives "1 punto dibujado", 0 and 2 take the plural.
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string ShownFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // Only '/' separates directories here, so a path written with backslashes is shown whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RenderMessage(const std::string& imageName, std::int32_t width, std::int32_t height)
{
    return imageName + ": " + std::to_string(width) + " x " + std::to_string(height);
}

std::string OverlayMessage(const std::string& imageName, const OverlayResult& result, const std::string& shapeText,
                           bool mapCoordinates)
{
    std::string text = imageName + ": ";
    // When any marker was drawn, no reason is given; "37 puntos dibujados, 3 fuera de la imagen"
    // adds the outside count only when it is nonzero.
    if (result.markers != 0) {
        text += Count(result.markers, "punto dibujado", "puntos dibujados");
        if (result.outside != 0)
            text += ", " + std::to_string(result.outside) + " fuera de la imagen";
        return text;
    }
    text += "ningún punto dibujado: ";
    bool knownShape = false;
    for (const char* name : kShapeNames)
        knownShape = knownShape || shapeText == name;
    // An empty file is reported first, so with no points an unknown shape goes unmentioned.
    if (result.points == 0)
        return text + "el archivo no tiene líneas de datos";
    if (!knownShape)
        return text + "la forma «" + shapeText + "» no es Puntos, Circulo, Triangulo ni Cuadrado";
    text += result.points == 1 ? "el punto cae fuera de la imagen"
                               : "los " + std::to_string(result.points) + " puntos caen fuera de la imagen";
    // Points that all miss the image are nearly always read in the other kind of coordinates.
    if (result.outside == result.points)
        text += mapCoordinates ? " (¿columna y fila en vez de coordenadas de mapa?)" : " (¿coordenadas de mapa?)";
    return text;
}

std::string FailureMessage(const std::string& errorText)
{
    std::string line = errorText;
    // Both line breaks become spaces: "a\r\nb" gives "Error: a  b".
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return "Error: " + line;
}

void CommandNotices::Add(std::string notice)
{
    const std::lock_guard lock(m_mutex);
    m_notices.push_back(std::move(notice));
}

std::string CommandNotices::Below(const std::string& text)
{
    // The copy is made before locking, so the lock covers only the list.
    std::string shown = text;
    const std::lock_guard lock(m_mutex);
    for (const std::string& notice : m_notices)
        shown += "\n" + notice;
    // The list is cleared under the same lock, so a notice added at the same moment appears either
    // in this text or in the next one, never in both or in neither.
    m_notices.clear();
    return shown;
}

} // namespace kartiva
