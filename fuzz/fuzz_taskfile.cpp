// libFuzzer target for the task list and priority file readers: any bytes
// must give rows (or priorities), never a crash, a hang or a leak. The field
// escape must also read back what it wrote, for any text.
#include "tasks/TaskFile.h"
#include "tasks/TaskStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = TaskFile::decode(bytes);

    // A task list, as TaskFile::load reads it, and each row written again.
    QStringList lines = TaskFile::splitLines(text);
    const QList<TaskRow> rows = TaskFile::parseLines(lines);
    for (TaskRow row : rows) {
        TaskFile::formatLine(row);
        row.line.clear();
        if (!(TaskFile::parseLine(TaskFile::formatLine(row)) == row))
            std::abort();
    }
    TaskFile::encodeLines(TaskFile::formatLines(rows));
    if (TaskFile::unescapeField(TaskFile::escapeField(text)) != text)
        std::abort();

    // The priority file, as TaskStore::loadPriorities reads it. The sort's
    // locale-aware compares cost more with every line but take no other
    // path, so a few dozen lines are enough and keep the runs fast.
    lines.removeAll(QString());
    if (lines.size() > 48)
        lines.resize(48);
    TaskStore::sortPriorities(lines);
    if (!lines.isEmpty()) {
        TaskStore::findPriority(lines, lines.constFirst().toUpper());
        TaskStore::addPriority(lines, lines.constLast() + QLatin1Char('x'));
    }
    return 0;
}
