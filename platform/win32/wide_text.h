#pragma once

#include "platform/errors.h"

#include <string>

#include <windows.h>

// Windows names files in UTF-16; Kartiva holds every text, paths among them, in UTF-8. These turn
// one into the other where a path meets a system call, and a system error into Kartiva's message.
namespace kartiva::win32 {

// The UTF-16 form of a UTF-8 text. A text that is not valid UTF-8 cannot name a file: it yields
// an empty text, which every file call refuses as an invalid name.
std::wstring Wide(const std::string& utf8);

// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8(const std::wstring& utf16);

// The folder of the running program, in UTF-8, without a separator at the end.
std::string ProgramFolder();

// The IoError of a system error code. The first codes are the same numbers on both sides
// (2 "File not found", 3 path not found, 4 "Too many open files", 5 "File access denied");
// a name the system cannot take, or a folder where a file was expected, is an invalid name; a
// file that another program holds open for writing cannot be read now, like a denied one.
IoError IoErrorFromSystem(DWORD error);

} // namespace kartiva::win32
