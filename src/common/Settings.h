#pragma once

#include <QRect>
#include <QString>

#include <array>
#include <optional>

// The setting routines every window uses on top of SettingsStore. Relative
// paths are joined to the store root by plain concatenation.
inline const QString kStoreRoot = QStringLiteral("\\Software\\Keldmark\\Chronvale\\");

// Never fails: a missing key or value, or any store error, reads as "".
QString ReadSetting(const QString& root, const QString& path, const QString& name);
inline QString ReadSetting(const QString& path, const QString& name) { return ReadSetting(kStoreRoot, path, name); }

// Creates the key path; the empty text deletes the value. Committed before it returns.
bool WriteSetting(const QString& root, const QString& path, const QString& name, const QString& text);
inline bool WriteSetting(const QString& path, const QString& name, const QString& text)
{
    return WriteSetting(kStoreRoot, path, name, text);
}

// Deletes the key at the full path when it holds no values and no subkeys.
void DeleteKeyIfEmpty(const QString& fullPath);

// A stored number: a signed 32-bit decimal. Anything else counts as missing.
std::optional<int> ParseStoredNumber(const QString& text);
// ReadSetting read as a number; missing or not a number gives the default.
int ReadSettingNumber(const QString& path, const QString& name, int defaultValue);

// Window placement as stored under a placement key ("Events Window" ...).
struct StoredPlacement
{
    QString max, left, top, width, height;
};
struct RestoredPlacement
{
    enum Kind { Keep, Maximise, Move } kind = Keep;
    QRect rect;
};
// The restore rules on plain numbers: screen size, the window's design size.
RestoredPlacement ComputeRestoredPlacement(const StoredPlacement& stored, const QSize& current, const QSize& screen,
                                           bool useSize);
StoredPlacement ReadStoredPlacement(const QString& root, const QString& key);

// Custom colour colors "ColorA" to "ColorP": an empty optional is an unused slot.
using CustomColorSlots = std::array<std::optional<unsigned>, 16>; // 0xBBGGRR
CustomColorSlots ReadCustomColorSlots(const QString& root);
void WriteCustomColorSlots(const QString& root, const CustomColorSlots& colors);
// "ColorA=0000FF" for red in slot 0; "ColorB=FFFFFFFF" for an unused slot 1.
QString CustomColorEntry(int slot, const std::optional<unsigned>& color);
