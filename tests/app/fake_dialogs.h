#pragma once

#include "app/qt/dialogs.h"

#include <deque>

namespace kartiva {

// Answers the window's dialogs from queues that a test fills, and records what was shown.
class FakeDialogs : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
    };
    struct ColorRequest {
        TColor preset;
        std::vector<TColor> customColors;
    };

    std::deque<std::optional<QString>> fileAnswers;  // nullopt: cancel
    std::deque<std::optional<TColor>> colorAnswers;
    std::vector<TColor> customColorsToSet;  // what the "user" leaves in the custom colors

    std::vector<QString> fileFilters;
    std::vector<QString> filePresets;
    std::vector<ColorRequest> colorRequests;
    std::vector<Shown> messages;
    std::vector<Shown> errors;
    std::deque<std::optional<CommandOptions>> optionAnswers;  // nullopt: cancel
    std::vector<CommandOptions> optionPresets;

    std::optional<QString> OpenFile(QWidget*, const QString& filter, const QString& fileName) override
    {
        fileFilters.push_back(filter);
        filePresets.push_back(fileName);
        // Cancelled when no answer is queued. (Built in place: copying the queued optional
        // makes g++ 12 warn of a maybe-uninitialized QString that is not.)
        std::optional<QString> answer;
        if (!fileAnswers.empty()) {
            if (fileAnswers.front())
                answer.emplace(*fileAnswers.front());
            fileAnswers.pop_front();
        }
        return answer;
    }

    std::optional<TColor> ChooseColor(QWidget*, TColor color, std::vector<TColor>& customColors) override
    {
        colorRequests.push_back({color, customColors});
        if (!customColorsToSet.empty())
            customColors = customColorsToSet;
        if (colorAnswers.empty())
            return std::nullopt;
        auto answer = colorAnswers.front();
        colorAnswers.pop_front();
        return answer;
    }

    void Message(QWidget*, const QString& text, const QString& caption) override { messages.push_back({text, caption}); }
    void Error(QWidget*, const QString& text, const QString& caption) override { errors.push_back({text, caption}); }

    std::optional<CommandOptions> EditOptions(QWidget*, const CommandOptions& options) override
    {
        optionPresets.push_back(options);
        std::optional<CommandOptions> answer;
        if (!optionAnswers.empty()) {
            answer = optionAnswers.front();
            optionAnswers.pop_front();
        }
        return answer;
    }
};

} // namespace kartiva
