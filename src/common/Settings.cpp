/*
 * Reads and writes settings by path and name on the shared SettingsStore, and builds number,
 * window placement and colour palette handling on top. Values travel as text: ReadSetting returns
 * it raw, and ParseStoredNumber or the colour parser decides whether it is usable. WriteSetting
 * wraps its steps in a transaction, which nests when a caller already holds one.
 */
#include "common/Settings.h"

#include "common/SettingsStore.h"

QString ReadSetting(const QString& root, const QString& path, const QString& name)
{
    return SettingsStore::instance().read(root + path, name);
}

// A false return before the commit lets tx roll back, so a failed write does not leave a newly
// made key. Within an outer transaction the commit only releases a savepoint, and the value lands
// with the outer one.
bool WriteSetting(const QString& root, const QString& path, const QString& name, const QString& text)
{
    SettingsStore& store = SettingsStore::instance();
    // Creating the path and writing the value commit together, once.
    SettingsStore::Transaction tx(store);
    const SettingsStore::Key key = store.openKey(root + path, true);
    if (!key.isValid() || !store.writeValue(key, name, text))
        return false;
    return tx.commit();
}

void DeleteKeyIfEmpty(const QString& fullPath)
{
    SettingsStore& store = SettingsStore::instance();
    // Opened without creating, so a missing key is not made just to be removed.
    const SettingsStore::Key key = store.openKey(fullPath, false);
    if (key.isValid())
        store.removeKeyIfEmpty(key);
}

// "-12" gives -12; "+5", " 5" and "3000000000", which overflows, give nullopt.
std::optional<int> ParseStoredNumber(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // toInt takes a leading "+" and blanks; a stored number has neither.
    if (!ok || text.isEmpty() || text.front() == QLatin1Char('+') || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    return v;
}

int ReadSettingNumber(const QString& path, const QString& name, int defaultValue)
{
    return ParseStoredNumber(ReadSetting(path, name)).value_or(defaultValue);
}

StoredPlacement ReadStoredPlacement(const QString& root, const QString& key)
{
    // The order must match the members of StoredPlacement.
    return {ReadSetting(root, key, QStringLiteral("Max")), ReadSetting(root, key, QStringLiteral("Left")),
            ReadSetting(root, key, QStringLiteral("Top")), ReadSetting(root, key, QStringLiteral("Width")),
            ReadSetting(root, key, QStringLiteral("Height"))};
}

RestoredPlacement ComputeRestoredPlacement(const StoredPlacement& stored, const QSize& current, const QSize& screen,
                                           bool useSize)
{
    if (stored.max == QLatin1String("Yes"))
        return {RestoredPlacement::Maximise, {}};
    const int S = screen.width();
    const int H = screen.height();
    // A stored text that is not a number abandons the restore.
    auto edge = [](const QString& text, int extent, int size) -> std::optional<int> {
        // An empty edge centres the window: a screen 1920 wide and a window of 800 give 560. So
        // does an edge past the screen, such as 2500, while a negative one is kept and raised to 0
        // below.
        if (text.isEmpty())
            return (extent - size) / 2;
        const auto v = ParseStoredNumber(text);
        if (!v)
            return std::nullopt;
        return *v > extent ? (extent - size) / 2 : *v;
    };
    const auto left = edge(stored.left, S, current.width());
    if (!left)
        return {};
    const auto top = edge(stored.top, H, current.height());
    if (!top)
        return {};
    int width = current.width();
    int height = current.height();
    if (useSize && !stored.width.isEmpty()) {
        const auto v = ParseStoredNumber(stored.width);
        if (!v)
            return {};
        width = *v;
    }
    if (useSize && !stored.height.isEmpty()) {
        const auto v = ParseStoredNumber(stored.height);
        if (!v)
            return {};
        height = *v;
    }
    // Stored left 1500 with width 800 on a 1920 screen moves back to 1120, so the right edge meets
    // the screen's.
    int l = qMax(*left, 0);
    int t = qMax(*top, 0);
    if (l + width > S)
        l = S - width;
    if (t + height > H)
        t = H - height;
    return {RestoredPlacement::Move, QRect(l, t, width, height)};
}

QString CustomColorEntry(int slot, const std::optional<unsigned>& color)
{
    const QString name = QStringLiteral("Color") + QChar(u'A' + slot);
    const QString digits = color ? QString::number(*color, 16).toUpper().rightJustified(6, QLatin1Char('0'))
                                 : QStringLiteral("FFFFFFFF");
    return name + QLatin1Char('=') + digits;
}

CustomColorSlots ReadCustomColorSlots(const QString& root)
{
    CustomColorSlots colors;
    // Each slot takes the first entry named after it, wherever it was stored.
    for (int i = 0; i < 16; ++i) {
        const QString text = ReadSetting(root, QStringLiteral("Custom Colors"), QStringLiteral("Color") + QChar(u'A' + i));
        const int eq = text.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = text.left(eq);
        if (name.size() != 6 || !name.startsWith(QLatin1String("Color")))
            continue;
        const int slot = name.at(5).unicode() - u'A';
        // An optional tests true for a stored 0 too, so black counts as taken.
        if (slot < 0 || slot > 15 || colors[slot])
            continue;
        bool ok = false;
        const qulonglong v = text.mid(eq + 1).toULongLong(&ok, 16);
        // The FFFFFFFF of an unused slot is above the limit, so the slot stays empty.
        if (ok && v <= 0xFFFFFF)
            colors[slot] = unsigned(v);
    }
    return colors;
}

void WriteCustomColorSlots(const QString& root, const CustomColorSlots& colors)
{
    // The sixteen slots land together.
    SettingsStore::Transaction tx(SettingsStore::instance());
    // Each WriteSetting nests as a savepoint in tx, so the sixteen writes share one commit.
    for (int i = 0; i < 16; ++i)
        WriteSetting(root, QStringLiteral("Custom Colors"), QStringLiteral("Color") + QChar(u'A' + i),
                     CustomColorEntry(i, colors[i]));
    tx.commit();
}
