/*
 * Keeps the choice of how alarms appear as a text setting and turns it into what to show. stored
 * and store translate between text and enum through textOf; chosen and faces add a fallback when
 * nothing valid is stored.
 */
#include "common/NoticeStyle.h"

#include "common/DesktopNotifier.h"
#include "common/Settings.h"

namespace {

const QString kPreferences = QStringLiteral("Preferences");
const QString kShowAs = QStringLiteral("Show Alarms As");

QString textOf(NoticeStyle style)
{
    switch (style) {
    case NoticeStyle::Window:
        return QStringLiteral("Window");
    case NoticeStyle::Notification:
        return QStringLiteral("Notification");
    case NoticeStyle::Both:
        break;
    }
    return QStringLiteral("Both");
}

} // namespace

namespace NoticeStyles {

std::optional<NoticeStyle> stored()
{
    // A missing setting reads as empty text, which matches no style and so gives nullopt.
    const QString text = ReadSetting(kPreferences, kShowAs);
    for (NoticeStyle style : {NoticeStyle::Window, NoticeStyle::Notification, NoticeStyle::Both})
        if (text.compare(textOf(style), Qt::CaseInsensitive) == 0)
            return style;
    return std::nullopt;
}

bool store(NoticeStyle style)
{
    return WriteSetting(kPreferences, kShowAs, textOf(style));
}

NoticeStyle chosen(bool serverOffersActions)
{
    if (const auto style = stored())
        return *style;
    return serverOffersActions ? NoticeStyle::Both : NoticeStyle::Window;
}

Faces faces(DesktopNotifier& notifier)
{
    const NoticeStyle style = stored().value_or(NoticeStyle::Both);
    // A stored Notification without server buttons still yields the window alone; with them,
    // Notification gives {false, true} and Both {true, true}.
    if (style == NoticeStyle::Window || !notifier.offersActions())
        return {true, false};
    return {style == NoticeStyle::Both, true};
}

} // namespace NoticeStyles
