/*
 * Maps the data type and file type texts of a documentation file to the formats Kartiva can paint.
 * Words are compared without regard to case or to blanks at their ends, and any other type is
 * refused with a CommandError that names the text and the documentation file. CellBytes gives the
 * binary width of each data type. FlagDefined decides from the flag definition text whether the
 * flag value marks empty cells.
 */
#include "raster/raster_format.h"

#include "platform/errors.h"

namespace kartiva {

namespace {

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameWord(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the text side is folded to lower case, so each word passed in must already be lower
        // case.
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != word[i])
            return false;
    }
    return true;
}

[[noreturn]] void Refuse(const char* what, std::string_view type, const std::string& rdcPath)
{
    // The quoted type is trimmed, so a line reading " rgb8 " is reported as 'rgb8'.
    CommandError error(std::string(what) + ": '" + QuotedText(std::string(Trimmed(type))) + "'");
    error.AttachFile(rdcPath);
    throw error;
}

} // namespace

std::optional<DataType> DataTypeFromText(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty() || SameWord(text, "integer"))
        return DataType::Integer;
    if (SameWord(text, "byte"))
        return DataType::Byte;
    if (SameWord(text, "real"))
        return DataType::Real;
    if (SameWord(text, "rgb24"))
        return DataType::Rgb24;
    return std::nullopt;
}

std::optional<FileType> FileTypeFromText(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty() || SameWord(text, "binary"))
        return FileType::Binary;
    if (SameWord(text, "ascii"))
        return FileType::Ascii;
    return std::nullopt;
}

std::size_t CellBytes(DataType type)
{
    switch (type) {
    case DataType::Integer: return 2;
    case DataType::Byte: return 1;
    case DataType::Real: return 4;
    case DataType::Rgb24: return 3;
    }
    // Reached only for a value outside the four enumerators.
    return 2;
}

RasterFormat RasterFormatOf(const RSTinfo& info, const std::string& rdcPath)
{
    const std::optional<DataType> dataType = DataTypeFromText(info.dataType);
    if (!dataType)
        Refuse("Tipo de datos no admitido", info.dataType, rdcPath);
    const std::optional<FileType> fileType = FileTypeFromText(info.fileType);
    if (!fileType)
        Refuse("Tipo de archivo no admitido", info.fileType, rdcPath);
    return {*dataType, *fileType};
}

bool FlagDefined(const RSTinfo& info)
{
    std::string definition;
    // Blanks and tabs are dropped anywhere in the text, not just at its ends, so "No ne" also
    // reads as "none".
    for (const char c : info.flagDefinition)
        if (c != ' ' && c != '\t')
            definition += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return !definition.empty() && definition != "none";
}

} // namespace kartiva
