// Writes a few builder-made Quill dictionaries into a directory, as a seed
// corpus for the Quill descriptor's fuzz target: each serialised (first byte
// 0) and as its event stream (first byte 1, quilldesc_events.h).
#include "quilldesc_events.h"
#include "quilldictbuilder.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Writes the events it receives in the fuzz target's byte form.
class EventWriter : public DictionaryInfo {
public:
    // The selector byte goes in first, so out is a complete input for the fuzz target at any
    // moment; its odd value picks the replay branch.
    EventWriter() : DictionaryInfo(0) { out.push_back(1); }
    using DictionaryInfo::startElement;
    void startElement(int32_t tag, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
    {
        // The index is written, not the tag: tag 104 becomes the bytes 0, 9. The table must stay
        // below 257 entries for an index to fit its byte. A tag missing from the table writes
        // nothing, while the data events after it still are written.
        for (size_t i = 0; i < kQuillFuzzTagCount; ++i) {
            if (kQuillFuzzTags[i] != tag) continue;
            out.push_back(0);
            out.push_back(static_cast<char>(i));
            return;
        }
    }
    void data(const PWFData& v, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        switch (v.getDataLogicalType()) {
        case LT_STRING:
        case LT_DECIMAL: {
            // The count has one byte, so longer text is cut to 255 units. It counts UTF-16 units,
            // not bytes: the replay reads twice that many bytes, low byte first.
            size_t n = std::min<size_t>(static_cast<size_t>(v.getStringLength()), 255);
            out.push_back(2);
            out.push_back(static_cast<char>(n));
            for (size_t k = 0; k < n; ++k) {
                out.push_back(static_cast<char>(v.getStringValue()[k] & 0xFF));
                out.push_back(static_cast<char>(v.getStringValue()[k] >> 8));
            }
            break;
        }
        case LT_BINARY: {
            size_t n = std::min<size_t>(static_cast<size_t>(v.getDataLength()), 255);
            out.push_back(3);
            out.push_back(static_cast<char>(n));
            for (size_t k = 0; k < n; ++k) out.push_back(static_cast<char>(v.getBinaryValue()[k]));
            break;
        }
        default: {
            // Every other type goes out as an integer, of which the low 16 bits are kept. The
            // replay sign-extends them: -1 becomes FF FF and returns as -1, but 40000 becomes 40
            // 9C and returns as -25536.
            int32_t n = v.getInt32Value();
            out.push_back(1);
            out.push_back(static_cast<char>(n & 0xFF));
            out.push_back(static_cast<char>((n >> 8) & 0xFF));
            break;
        }
        }
    }
    std::vector<char> out;
};

bool writeFile(const std::string& path, const std::vector<char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The directory must already exist, as fopen creates none; the run then ends with 1.
    std::string dir = argc > 1 ? argv[1] : ".";
    QuillDictBuilder full;
    full.timeZone(L"America/Denver").booleanTrue({0xE3, 0xD9}).packedPositive(0);
    QuillDictBuilder::Message& order = full.message(L"Order");
    // add returns a row number that later fields refer to, so Count and Len come before Item and
    // Note, which take their repeat count and length from them.
    int32_t count = order.add(QuillField::binary(L"Count", 2));
    int32_t len = order.add(QuillField::binary(L"Len", 1).defaultValue(PWFData(3)));
    int32_t item = order.add(QuillField::structure(L"Item").repeatFrom(count));
    order.add(item, QuillField::packed(L"Qty", 3).sign(1).nullable(1, L"0"));
    order.add(item, QuillField::fixedString(L"Note").lengthFrom(len).pad(L"0x40"));
    order.add(QuillField::seconds(L"When").format(L"yyyyMMdd").defaultValue(PWFData(convertString(L"x"))));
    order.add(QuillField::binary(L"Opt", 2).repeating(0).occurs(0, 1));
    QuillDictBuilder::Message& reply = full.message(L"Reply").listsOwnRow();
    int32_t pick = reply.add(QuillField::choice(L"Pick"));
    reply.add(pick, QuillField::zoned(L"Z", 5).zonedSignLetters().nullable(3, L"*"));
    reply.add(QuillField::embedded(L"Inner"));
    full.message(L"Empty");
    QuillDictBuilder small;
    small.message(L"M").add(QuillField::fixedString(L"F", 3));

    int n = 0;
    for (QuillDictBuilder* b : {&full, &small}) {
        // One zero byte, the even selector; the target hands FromQLBuffer what follows it.
        std::vector<char> serialised(1, 0);
        std::vector<char> bytes = b->serialise();
        serialised.insert(serialised.end(), bytes.begin(), bytes.end());
        EventWriter events;
        b->sendEvents(events);
        // n runs on across both dictionaries: full gives seed0 (serialised) and seed1 (events),
        // small gives seed2 and seed3.
        if (!writeFile(dir + "/seed" + std::to_string(n++), serialised)) return 1;
        if (!writeFile(dir + "/seed" + std::to_string(n++), events.out)) return 1;
    }
    return 0;
}
