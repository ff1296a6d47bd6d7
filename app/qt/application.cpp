#include "application.h"

#include "app/rules/option_settings.h"
#include "platform/errors.h"
#include "platform/message.h"
#include "platform/number.h"

#include <QApplication>
#include <QDirIterator>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace kartiva {

void SetUpApplication()
{
    // The title goes in as the application name, not as the display name: Qt appends a display
    // name to every window title on X11 and Wayland, and the window's caption must stay its own.
    // applicationDisplayName() falls back to the name, so the error box still finds the title.
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kApplicationVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kartiva"));
    QApplication::setFont(WindowFont());
    // Qt's catalogues (Debian's qt6-translations-l10n): "qt" gathers the base, the widgets and
    // the dialogs. A language without one keeps Qt's English.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    LoadDecimalSeparatorFromLocale();
}

CommandOptions LoadSavedOptions()
{
    QSettings settings(QStringLiteral("kartiva"), QStringLiteral("kartiva"));
    settings.beginGroup(QStringLiteral("options"));
    return OptionsFromSettings([&](const std::string& key) -> std::optional<std::string> {
        const QVariant value = settings.value(QString::fromStdString(key));
        if (!value.isValid())
            return std::nullopt;
        return value.toString().toStdString();
    });
}

void SaveOptions(const CommandOptions& options)
{
    QSettings settings(QStringLiteral("kartiva"), QStringLiteral("kartiva"));
    settings.beginGroup(QStringLiteral("options"));
    for (const auto& [key, text] : OptionSettings(options))
        settings.setValue(QString::fromStdString(key), QString::fromStdString(text));
}

QFont WindowFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    // DejaVu Sans runs about a seventh wider than the designed font; semi-condensed (a condensed
    // face where one is installed, else a synthetic one) keeps the captions inside their controls.
    font.setStretch(QFont::SemiCondensed);
    return font;
}

QIcon ApplicationIcon()
{
    // The build puts the theme's PNG sizes into the resources; each file tells its own size.
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons/hicolor"), {QStringLiteral("kartiva.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

QString ErrorBoxMessage(const std::exception& error)
{
    std::string text = ErrorBoxText(MessageOf(error));
    if (const auto* kartivaError = dynamic_cast<const KartivaError*>(&error)) {
        const std::string location = kartivaError->Location();
        if (!location.empty())
            text += '\n' + location;
    }
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

} // namespace kartiva
