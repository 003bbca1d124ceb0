// Feeds arbitrary bytes to the Quill descriptor: an even first byte loads the
// rest as a serialised dictionary (FromQLBuffer), an odd one replays it as a
// dictionary event stream (quilldesc_events.h) closed by endMessage. Whatever
// the descriptor accepts is read back in full, dumped, serialised and loaded
// again, which must succeed.
#include "quilldesc_events.h"
#include "quilldictbuilder.h"
#include "vornexception.h"

#include <cstdio>
#include <vector>

namespace {

// A logical dictionary for the lookups endMessage makes: members 1001 to
// 1004 with maximum occurrences 1, 0, unbounded and 1.
const QuillLogicalDictionary& logicalDictionary()
{
    static QuillDictBuilder* builder = [] {
        QuillDictBuilder* b = new QuillDictBuilder;
        QuillDictBuilder::Message& m = b->message(L"M");
        m.add(QuillField::binary(L"A", 1));
        m.add(QuillField::binary(L"B", 1).occurs(0, 0));
        int32_t s = m.add(QuillField::structure(L"S").repeatToEnd());
        m.add(s, QuillField::fixedString(L"C", 2));
        b->logical();
        return b;
    }();
    return builder->logical();
}

void readBack(const QuillDictionaryInfo& d, FILE* sink)
{
    if (d.hasProjectInfo()) (void)d.getProjectInfo();
    for (int32_t i = 0; i < d.getMessageCount(); ++i) {
        const QUILL_MESSAGE_ROW_INFO& m = d.getMessageRowInfo(i);
        // What the checks let through: the message's rows are in the table.
        for (int32_t r = m.FirstRow - 1; r <= m.RowEnd; ++r) (void)d.getRowInfo(r);
        (void)d.findMessage(m.MessageId);
    }
    for (int32_t i = 0; i < d.getRowCount(); ++i) {
        const QUILL_ROW_INFO& r = d.getRowInfo(i);
        if (r.FormatString) (void)VornWstring::stringLength(r.FormatString);
    }
    for (int32_t i = 0; i < d.getValueCount(); ++i) {
        const QUILL_VALUE_DEFINITION& v = d.getValueDefinition(i);
        if ((v.LogicalType == LT_STRING || v.LogicalType == LT_DECIMAL) && v.Value.text)
            (void)VornWstring::stringLength(v.Value.text);
    }
    d.DumpContents(sink);
    std::vector<char> again;
    d.ToQLBuffer(again);
    QuillDictionaryInfo reloaded;
    try {
        reloaded.FromQLBuffer(again.data(), static_cast<unsigned int>(again.size()), false);
    } catch (const VornException& e) {
        // What was accepted once must load again.
        std::fprintf(stderr, "reload refused: %08X", e.messageNumber());
        for (const std::string& insert : e.insertTexts()) std::fprintf(stderr, " | %s", insert.c_str());
        std::fprintf(stderr, "\n");
        __builtin_trap();
    }
    if (reloaded.getRowCount() != d.getRowCount() || reloaded.getMessageCount() != d.getMessageCount())
        __builtin_trap();
}

void replayEvents(QuillDictionaryInfo& d, const uint8_t* data, size_t size)
{
    const WorkerInfoPtr none;
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++] % 4;
        if (op == 0) {
            if (i >= size) break;
            QuillDictBuilder::sendTag(d, kQuillFuzzTags[data[i++] % kQuillFuzzTagCount]);
        } else if (op == 1) {
            if (size - i < 2) break;
            const int16_t v = static_cast<int16_t>(data[i] | data[i + 1] << 8);
            i += 2;
            d.data(PWFData(static_cast<int>(v)), none, 0, 0);
        } else if (op == 2) {
            if (i >= size) break;
            size_t n = data[i++];
            if (size - i < 2 * n) break;
            std::vector<unsigned short> units(n + 1, 0);
            for (size_t k = 0; k < n; ++k) units[k] = static_cast<unsigned short>(data[i + 2 * k] | data[i + 2 * k + 1] << 8);
            i += 2 * n;
            d.data(PWFData(units.data(), static_cast<int32_t>(n), LT_STRING, OWN_COPY), none, 0, 0);
        } else {
            if (i >= size) break;
            size_t n = data[i++];
            if (size - i < n) break;
            d.data(PWFData(data + i, static_cast<int32_t>(n), LT_BINARY, OWN_COPY), none, 0, 0);
            i += n;
        }
    }
    d.setBaseDictionary(&logicalDictionary());
    d.endMessage(none);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VornLog::iEffectiveLogFilter = 0;
    static FILE* sink = std::fopen("/dev/null", "w");
    if (size == 0) return 0;
    QuillDictionaryInfo d;
    try {
        if (data[0] % 2 == 0)
            d.FromQLBuffer(reinterpret_cast<const char*>(data + 1), static_cast<unsigned int>(size - 1), false);
        else
            replayEvents(d, data + 1, size - 1);
    } catch (const VornException&) {
        return 0;
    }
    readBack(d, sink);
    return 0;
}
