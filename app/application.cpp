#include "application.h"

#include "platform/errors.h"
#include "platform/message.h"
#include "platform/number.h"

#include <QApplication>
#include <QDirIterator>
#include <QFont>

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
    LoadDecimalSeparatorFromLocale();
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
