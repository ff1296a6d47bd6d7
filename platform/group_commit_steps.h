#pragma once

#include "platform/safe_file.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kartiva {

// The order in which CommitGroup gives an image and its sidecars their names, the same on every
// system. `Group` is the system's own group (safe_file.cpp, win32/safe_file_win32.cpp): Check
// refuses a file before anything has moved; TakeNew gives the first file its new name without
// replacing one (false when the name is taken); Replace puts a file in place of its name,
// keeping the old file until Done; Remove takes a stale name away the same way; and unless Done
// is called, the group puts every name back as it was when it ends.
// The undoing of the steps a group has taken so far, in reverse order, unless the group is done.
class UndoSteps {
public:
    void Add(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }
    void Done() { m_done = true; }
    bool IsDone() const { return m_done; }
    // Undoing is the best that can be done once a step has failed; the failure itself is what is
    // raised, so a step that cannot be undone has nothing further to report.
    void UndoUnlessDone()
    {
        if (!m_done) {
            for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo)
                (*undo)();
        }
        m_undo.clear();
    }

private:
    bool m_done = false;
    std::vector<std::function<void()>> m_undo;
};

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
