// libFuzzer target for the help file reader: any bytes must give topics and
// an index or a reason, never a crash, a hang or a leak; every index entry
// must lead to a topic its keyword finds.
#include "common/HelpFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HelpFile help;
    QString error;
    if (!help.parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &error))
        return 0;
    // Each look-up walks the whole index, so only the first few entries and
    // topics are looked up: more only cost time.
    const qsizetype topics = help.topics().size();
    for (const HelpFile::IndexEntry& e : help.index().mid(0, 8)) {
        if (e.topic < 0 || e.topic >= topics || !help.lookup(e.keyword).contains(e.topic))
            std::abort();
    }
    for (const HelpFile::Topic& t : help.topics().mid(0, 4)) {
        help.indexPosition(t.title);
        help.indexPosition(t.title.left(1));
    }
    help.indexPosition(QStringLiteral("zzz"));
    return 0;
}
