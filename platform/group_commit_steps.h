#pragma once

#include "platform/safe_file.h"

#include <span>
#include <string>

namespace kartiva {

// The order in which CommitGroup gives an image and its sidecars their names, the same on every
// system. `Group` is the system's own group (safe_file.cpp, win32/safe_file_win32.cpp): Check
// refuses a file before anything has moved; TakeNew gives the first file its new name without
// replacing one (false when the name is taken); Replace puts a file in place of its name,
// keeping the old file until Done; Remove takes a stale name away the same way; and unless Done
// is called, the group puts every name back as it was when it ends.
template <class Group>
bool CommitGroupSteps(SafeFileWriter& first, bool firstTakesNewName, const std::string& firstName,
                      std::span<const Companion> companions)
{
    if (!firstTakesNewName)
        Group::Check(first);
    for (const Companion& companion : companions)
        if (companion.file)
            Group::Check(*companion.file);

    Group group;
    if (firstTakesNewName) {
        if (!group.TakeNew(first, firstName))
            return false;
    } else {
        group.Replace(first);
    }
    for (const Companion& companion : companions) {
        if (companion.file)
            group.Replace(*companion.file);
        else
            group.Remove(companion.name);
    }
    group.Done();
    return true;
}

} // namespace kartiva
