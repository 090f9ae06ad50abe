#include "common/CalendarFile.h"

#include "common/SaveFile.h"
#include "common/SettingsStore.h"
#include "common/TextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QLatin1String kHive("[HKEY_CURRENT_USER");
const QLatin1String kHexForm("hex(1):");
// "[HKEY_CURRENT_USER\": the key line's path starts after it.
constexpr qsizetype kKeyLinePrefix = 19;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Control characters other than tab: a line break would split the line, the
// rest mark binary data to the reader.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 && c != QLatin1Char('\t');
}

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

QString stripSeparators(const QString& path)
{
    qsizetype from = 0;
    qsizetype to = path.size();
    while (from < to && path.at(from) == QLatin1Char('\\'))
        ++from;
    while (to > from && path.at(to - 1) == QLatin1Char('\\'))
        --to;
    return path.mid(from, to - from);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// "4c,69" -> the bytes; false unless the whole view is such a list.
bool parseHexList(QStringView list, QByteArray* bytes)
{
    bytes->clear();
    if (list.isEmpty())
        return true;
    if ((list.size() + 1) % 3 != 0)
        return false;
    bytes->reserve((list.size() + 1) / 3);
    for (qsizetype i = 0; i < list.size(); i += 3) {
        const int hi = hexDigit(list.at(i));
        const int lo = hexDigit(list.at(i + 1));
        if (hi < 0 || lo < 0 || (i + 2 < list.size() && list.at(i + 2) != QLatin1Char(',')))
            return false;
        bytes->append(char(hi * 16 + lo));
    }
    return true;
}

// The value's name and text by position: the name without the line's first
// character and the one before the first "=", the text without the one after
// it and the line's last character.
void splitValueLine(QStringView line, qsizetype eq, QString* name, QString* text)
{
    *name = eq >= 2 ? line.mid(1, eq - 2).toString() : QString();
    QByteArray bytes;
    if (line.mid(eq + 1).startsWith(kHexForm) && parseHexList(line.mid(eq + 1 + kHexForm.size()), &bytes)) {
        *text = TextCodec::decode(bytes);
        return;
    }
    const qsizetype length = line.size() - eq - 3;
    *text = length > 0 ? line.mid(eq + 2, length).toString() : QString();
}

// The part of a key line's path below the target, or nothing when the line
// names a key outside it. Compared without regard to letter case, as the
// store compares names.
std::optional<QString> belowTarget(QStringView path, const QString& target)
{
    if (path.size() < target.size() || path.left(target.size()).compare(target, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (path.size() > target.size() && path.at(target.size()) != QLatin1Char('\\'))
        return std::nullopt;
    return path.mid(target.size()).toString();
}

} // namespace

namespace CalendarFile {

QString keyLine(const QString& fullPath)
{
    return kHive + fullPath + QLatin1Char(']');
}

bool needsHexForm(const QString& text)
{
    return hasControl(text);
}

QString valueLine(const QString& name, const QString& text)
{
    const QChar quote = QLatin1Char('"');
    if (!needsHexForm(text))
        return quote + name + QLatin1String("\"=\"") + text + quote;
    const QByteArray hex = text.toUtf8().toHex(',');
    return quote + name + QLatin1String("\"=") + kHexForm + QLatin1String(hex);
}

QByteArray encode(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size + size / 8);
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

bool parse(const QByteArray& bytes, const QString& targetKey, QList<KeyBlock>* blocks, QString* error)
{
    blocks->clear();
    if (bytes.size() > kMaxFileSize)
        return fail(error, QStringLiteral("It is too large to be a calendar file."));
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n')
            return fail(error, QStringLiteral("It is not a calendar file: it holds binary data."));
    }
    const QString text = TextCodec::decode(bytes);
    const QString target = stripSeparators(targetKey);
    const QString targetFull = QLatin1Char('\\') + target;

    bool sawKeyLine = false;
    qsizetype current = -1; // the block the value lines go to; none outside the target
    qsizetype lineNumber = 0;
    QString name;
    QString value;

    auto take = [&](QStringView line) -> bool {
        ++lineNumber;
        if (line.size() > kMaxLineLength)
            return fail(error, QStringLiteral("It is not a calendar file: line %1 is too long.").arg(lineNumber));
        if (line.startsWith(QLatin1Char('['))) {
            // A key line, or a broken or foreign one: either way the values
            // after it belong to no key seen so far.
            current = -1;
            QStringView trimmed = line;
            while (!trimmed.isEmpty() && (trimmed.back() == QLatin1Char(' ') || trimmed.back() == QLatin1Char('\t')))
                trimmed.chop(1);
            if (!trimmed.startsWith(kHive) || !trimmed.endsWith(QLatin1Char(']')))
                return true;
            sawKeyLine = true;
            if (trimmed.size() <= kKeyLinePrefix)
                return true;
            const auto below = belowTarget(trimmed.mid(kKeyLinePrefix, trimmed.size() - kKeyLinePrefix - 1), target);
            if (!below)
                return true;
            // The target keeps its own spelling; the file's names below it are kept.
            blocks->append({targetFull + *below, {}});
            current = blocks->size() - 1;
            return true;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || current < 0)
            return true;
        splitValueLine(line, eq, &name, &value);
        (*blocks)[current].values.append({name, value});
        return true;
    };

    qsizetype start = 0;
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        if (!take(QStringView(data + start, i - start)))
            return false;
        if (c == u'\r' && i + 1 < n && data[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n && !take(QStringView(data + start, n - start)))
        return false;
    if (!sawKeyLine)
        return fail(error, QStringLiteral("It is not a calendar file: it has no key line."));
    return true;
}

bool apply(const QList<KeyBlock>& blocks, QString* error)
{
    SettingsStore& store = SettingsStore::instance();
    const QString refused = QStringLiteral("The settings store did not take the calendar; nothing was changed.");
    if (!store.isOpen())
        return fail(error, refused);
    SettingsStore::Transaction tx(store);
    for (const KeyBlock& block : blocks) {
        const SettingsStore::Key key = store.openKey(block.path, true);
        if (!key.isValid())
            return fail(error, refused);
        for (const auto& [name, text] : block.values) {
            if (!store.writeValue(key, name, text))
                return fail(error, refused);
        }
    }
    return tx.commit() || fail(error, refused);
}

} // namespace CalendarFile

bool AppendKeyLines(const QString& keyPath, QStringList& lines, QString* error)
{
    // Depth first, each key line before its values and then its subkeys.
    for (const SettingsStore::TreeKey& key : SettingsStore::instance().readTree(keyPath)) {
        const QString path = key.relativePath.isEmpty() ? keyPath : keyPath + QLatin1Char('\\') + key.relativePath;
        if (!key.relativePath.isEmpty()) {
            // A name is written as it is; one with a line break would fall apart.
            if (hasControl(key.relativePath))
                return fail(error, QStringLiteral("The key %1 cannot be written into a calendar file.").arg(path));
            lines.append(CalendarFile::keyLine(path));
        }
        for (const auto& [name, text] : key.values) {
            if (hasControl(name))
                return fail(error, QStringLiteral("The value name \"%1\" of %2 cannot be written into a calendar file.")
                                       .arg(name, path));
            QString line = CalendarFile::valueLine(name, text);
            if (line.size() > CalendarFile::kMaxLineLength)
                return fail(error,
                            QStringLiteral("The value \"%1\" of %2 is too long for a calendar file.").arg(name, path));
            lines.append(std::move(line));
        }
    }
    return true;
}

bool ExportCalendarFile(const QString& keyPath, const QString& fileName, QString* error)
{
    SettingsStore& store = SettingsStore::instance();
    if (!store.isOpen())
        return fail(error, QStringLiteral("The settings store cannot be read."));
    QByteArray bytes;
    {
        // One snapshot of the store for the whole walk, and faster reads.
        SettingsStore::Transaction snapshot(store);
        QStringList lines = {QStringLiteral("REGEDIT4"), QString(), CalendarFile::keyLine(keyPath)};
        if (!AppendKeyLines(keyPath, lines, error))
            return false;
        bytes = CalendarFile::encode(lines);
    }
    // The old file stays whole until the new one is complete on disk.
    return SaveFile::write(fileName, bytes, error);
}

bool ImportCalendarFile(const QString& keyPath, const QString& fileName, QString* error)
{
    QFile file(fileName);
    // Only regular files: a device or a pipe could be endless or never answer.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    if (file.size() > CalendarFile::kMaxFileSize)
        return fail(error, QStringLiteral("%1 is too large to be a calendar file.").arg(fileName));
    const QByteArray bytes = file.read(CalendarFile::kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    QList<CalendarFile::KeyBlock> blocks;
    QString reason;
    if (!CalendarFile::parse(bytes, keyPath, &blocks, &reason))
        return fail(error, fileName + QStringLiteral(": ") + reason);
    return CalendarFile::apply(blocks, error);
}
