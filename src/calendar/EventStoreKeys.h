#pragma once

// The names of the keys below a day key, for the event store's own files.
#include <QString>

namespace EventStoreKeys {

inline const QString kEvents = QStringLiteral("Events");
inline const QString kLocations = QStringLiteral("Locations");
inline const QString kIcons = QStringLiteral("Icons");
inline const QString kReminders = QStringLiteral("Reminders");
inline const QString kCalColor = QStringLiteral("CalColor");
inline const QString kCalIndex = QStringLiteral("CalIndex");

} // namespace EventStoreKeys
