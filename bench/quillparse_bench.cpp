// Quill parse throughput, next to a plain C++ decode doing the same work in
// the same run, and the memcpy floor.
//
// Two kinds of records (quilltrades.h): 32-byte binary trades and 334-byte
// text-heavy EBCDIC customer records, in files of 1 KB, 100 KB and 10 MB.
// The worker parses each file as one message (the records repeat to the end
// of the bitstream) into a handler that only counts what it gets, as a
// host's would at least look at it.
//
// The baseline decodes the same records with plain C++ into values of the
// types the plug-in hands on: every integer to 64 bits, floats to double,
// packed decimals with places to decimal texts, texts through a table (or
// UTF-8) to UTF-16 with their padding trimmed. The "memcpy" row only copies
// the bytes into structs (byte swaps for the trades): no conversion at all,
// the floor.
//
// Each case reports bytes per second (MB/s), the time per record (flat from
// 100 KB to 10 MB when the cost grows linearly; the 1 KB file also carries
// the per-message set-up) and the allocations per record; the closing table
// gives the time per file of ours and the baseline and their ratio.
#include "benchbuffers.h"
#include "benchsupport.h"
#include "countinghandler.h"
#include "quilltrades.h"
#include "bitstreambuffer.h"
#include "fihandler.h"
#include "quillworker.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects the values a parse hands on.
class ValueHandler final : public vornbench::CountingHandler {
public:
    std::vector<PWFData> values;
    void data(const PWFData& value, const WorkerInfoPtr& info, int32_t a, int32_t b) override
    {
        CountingHandler::data(value, info, a, b);
        values.push_back(value);
    }
};

PWFData text(const Text& t) { return PWFData(reinterpret_cast<const unsigned short*>(t.units), t.length, LT_STRING); }

// The baseline's values of the file's records, as the plug-in's types.
std::vector<PWFData> baselineValues(RecordKind& kind, const std::vector<unsigned char>& data)
{
    std::vector<PWFData> values;
    for (size_t at = 0; at + kind.recordBytes <= data.size(); at += kind.recordBytes) {
        if (&kind == &trades()) {
            ConvertedTrade t;
            if (!convertTrade(data.data() + at, t)) return {};
            for (int64_t v : {t.id, t.account, t.quantity}) values.emplace_back(static_cast<long long>(v));
            values.emplace_back(t.price);
            values.push_back(text(t.symbol));
            values.emplace_back(static_cast<long long>(t.flags));
            continue;
        }
        ConvertedCustomer c;
        if (!convertCustomer(data.data() + at, c)) return {};
        for (size_t i = 0; i < kCustomerFieldCount; ++i) {
            switch (kCustomerFields[i].kind) {
            case CustomerField::TEXT: values.push_back(text(c.texts[i])); break;
            case CustomerField::PACKED_DECIMAL:
                values.emplace_back(reinterpret_cast<const unsigned short*>(c.decimals[i].units), c.decimals[i].length,
                                    LT_DECIMAL);
                break;
            default: values.emplace_back(static_cast<long long>(c.integers[i])); break;
            }
        }
    }
    return values;
}

// Whether the plug-in and the baseline give the same values for a file.
bool sameValues(RecordKind& kind, const std::vector<unsigned char>& data)
{
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&kind.descriptor);
    ValueHandler handler;
    vornbench::BytesInput input(data);
    worker->initializeParse(kind.messageId, nullptr, -1);
    worker->setFIHandler(&handler);
    worker->parse(&input, nullptr, 0, -1);
    worker->release(true);
    const std::vector<PWFData> expected = baselineValues(kind, data);
    if (handler.values.size() != expected.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (!(handler.values[i] == expected[i]) || handler.values[i].getDataLogicalType() != expected[i].getDataLogicalType()) {
            std::fprintf(stderr, "value %zu: plug-in %s, baseline %s\n", i, handler.values[i].debugText().c_str(),
                         expected[i].debugText().c_str());
            return false;
        }
    return true;
}

void QuillParse(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&kind.descriptor);
    vornbench::CountingHandler handler;
    vornbench::BytesInput input(data);
    if (!sameValues(kind, kind.records(100 << 10))) state.SkipWithError("the baseline's values are not the plug-in's");
    const unsigned long long before = vornbench::allocations();
    for (auto _ : state) {
        worker->initializeParse(kind.messageId, nullptr, -1);
        worker->setFIHandler(&handler);
        benchmark::DoNotOptimize(worker->parse(&input, nullptr, 0, -1));
    }
    const unsigned long long used = vornbench::allocations() - before;
    worker->release(true);
    benchmark::DoNotOptimize(handler.checksum);
    perFile(state, kind, data);
    const double perRun = static_cast<double>(state.iterations()) * static_cast<double>(data.size() / kind.recordBytes);
    state.counters["events/record"] = static_cast<double>(handler.events) / perRun;
    state.counters["allocs/record"] = static_cast<double>(used) / perRun;
}

// The rows of the record's structure and its fields, as the plug-in's events
// name them.
struct RecordRows {
    const QUILL_ROW_INFO* record;
    std::vector<const QUILL_ROW_INFO*> fields;
};

RecordRows recordRows(RecordKind& kind)
{
    QuillDictionaryInfo::MsgCursor cursor(&kind.descriptor);
    cursor.SetMessage(kind.messageId);
    RecordRows rows;
    rows.record = cursor.GetFirstChild(*cursor.GetMessageRow(0));
    const QUILL_ROW_INFO* field = cursor.GetFirstChild(*rows.record);
    for (int32_t i = 0; i < rows.record->ChildCount; ++i) {
        if (i > 0) field = cursor.GetNextSibling(field->RowNumber);
        rows.fields.push_back(field);
    }
    return rows;
}

// The same work in plain C++: every field converted to the typed value the
// plug-in hands on, and handed to the same counting handler with the same
// events (a start, the value and an end for each field, a start and an end
// around each record, the message's events around the file).
void PlainEvents(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    const RecordRows rows = recordRows(kind);
    vornbench::CountingHandler handler;
    const WorkerInfoPtr& wip = WorkerInfoPtr::defaultWIP;
    for (auto _ : state) {
        int32_t id = kind.messageId;
        handler.startMessage(wip);
        handler.startMessageContent(id, 6, wip, -1, -1, -1, -1);
        int32_t index = 0;
        for (const unsigned char* p = data.data(); p < data.data() + data.size(); ++index) {
            const QUILL_ROW_INFO& r = *rows.record;
            handler.startElement(r.TagId, 3, wip, index, r.Id, -1, r.TagDefIndex, -1);
            for (size_t i = 0; i < kind.fields.size(); ++i) {
                const QUILL_ROW_INFO& f = *rows.fields[i];
                handler.startElement(f.TagId, 1, wip, 0, f.Id, -1, f.TagDefIndex, -1);
                handler.data(plainValue(kind, kind.fields[i], p), wip, -1, -1);
                handler.endElement(f.TagId, wip);
                p += kind.fields[i].bytes;
            }
            handler.endElement(r.TagId, wip);
        }
        handler.endMessageContent(id, wip);
        handler.endMessage(wip);
    }
    benchmark::DoNotOptimize(handler.checksum);
    perFile(state, kind, data);
}

// The plain decode that converts every field into a struct.
template <class Converted, bool (*convert)(const unsigned char*, Converted&)>
void PlainDecode(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    std::vector<Converted> decoded(data.size() / kind.recordBytes);
    for (auto _ : state) {
        const unsigned char* p = data.data();
        bool good = true;
        for (Converted& c : decoded) {
            good &= convert(p, c);
            p += kind.recordBytes;
        }
        if (!good) state.SkipWithError("a record does not decode");
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    perFile(state, kind, data);
}

// The floor: the records' bytes moved into structs, nothing converted.
void MemcpyDecode(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    const bool isTrades = &kind == &trades();
    std::vector<Trade> decodedTrades(isTrades ? data.size() / kind.recordBytes : 0);
    std::vector<unsigned char> copied(isTrades ? 0 : data.size());
    for (auto _ : state) {
        const unsigned char* p = data.data();
        if (isTrades) {
            for (Trade& t : decodedTrades) {
                decodeTrade(p, t);
                p += kind.recordBytes;
            }
            benchmark::DoNotOptimize(decodedTrades.data());
        } else {
            for (size_t at = 0; at < data.size(); at += kind.recordBytes)
                std::memcpy(copied.data() + at, p + at, kind.recordBytes);
            benchmark::DoNotOptimize(copied.data());
        }
        benchmark::ClobberMemory();
    }
    perFile(state, kind, data);
}

}  // namespace

void vornbench::registerBenchmarks()
{
    for (RecordKind* const* k = recordKinds(); *k; ++k) {
        RecordKind& kind = **k;
        const bool isTrades = &kind == &trades();
        for (const FileSize& size : kFileSizes) {
            const size_t bytes = size.bytes;
            const std::string name = std::string("quill parse ") + kind.name + " " + size.name;
            pair(name, [&kind, bytes](benchmark::State& state) { QuillParse(state, kind, bytes); },
                 [&kind, bytes](benchmark::State& state) { PlainEvents(state, kind, bytes); });
            if (isTrades)
                single(name + "/structs", [&kind, bytes](benchmark::State& state) {
                    PlainDecode<ConvertedTrade, convertTrade>(state, kind, bytes);
                });
            else
                single(name + "/structs", [&kind, bytes](benchmark::State& state) {
                    PlainDecode<ConvertedCustomer, convertCustomer>(state, kind, bytes);
                });
            single(name + "/memcpy", [&kind, bytes](benchmark::State& state) { MemcpyDecode(state, kind, bytes); });
        }
    }
}
