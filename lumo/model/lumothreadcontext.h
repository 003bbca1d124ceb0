// The data-pattern cache: per thread (in the thread context's Lumo slot) and
// per descriptor, the compiled data patterns, at most 50 live at a time.
#ifndef LUMOTHREADCONTEXT_H
#define LUMOTHREADCONTEXT_H

#include "vornthreadcontext.h"

#include <cstdint>
#include <map>
#include <vector>

class rgxRegularExpression;

// The compiled patterns of one descriptor in one thread; index 0 is unused,
// indexes 1..pattern count are the descriptor's pattern numbers.
class DataPatternContext {
public:
    static const int32_t MAX_LIVE_PATTERNS = 50;

    explicit DataPatternContext(int32_t size);
    ~DataPatternContext();
    DataPatternContext(const DataPatternContext&) = delete;
    DataPatternContext& operator=(const DataPatternContext&) = delete;

    int32_t size() const { return static_cast<int32_t>(iPatterns.size()); }
    rgxRegularExpression* getPattern(int32_t index) const { return iPatterns[static_cast<size_t>(index)]; }
    int32_t getUseCount(int32_t index) const { return iUseCounts[static_cast<size_t>(index)]; }
    int32_t getConverterId(int32_t index) const { return iConverterIds[static_cast<size_t>(index)]; }
    bool isHexadecimal(int32_t index) const { return iHexFlags[static_cast<size_t>(index)]; }
    int32_t getLiveCount() const { return iLiveCount; }

    // Compiles a pattern (length units, nulls allowed) for an index: use
    // count 1, one more live. With hexadecimal set, the converter identifier
    // it was compiled for is recorded. A pattern that does not compile
    // throws and changes nothing.
    rgxRegularExpression* createDataPatternObject(const unsigned short* pattern, int32_t length, int32_t index,
                                                  int32_t converterId, bool hexadecimal);
    // One more use; reaching 0x7FFFFFFF sets every use count to 0.
    void incrementReferenceCount(int32_t index);
    void removeDataPattern(int32_t index);
    // Discards the live pattern with the lowest use count (lowest index on a
    // tie) and reports it when PRF_DATAPATTERN_REPORT names a file.
    void removeOldestDataPattern();

    // Sets a use count directly (for checks of the count reset).
    void setUseCount(int32_t index, int32_t count) { iUseCounts[static_cast<size_t>(index)] = count; }

private:
    std::vector<rgxRegularExpression*> iPatterns;
    std::vector<int32_t> iUseCounts;
    std::vector<int32_t> iConverterIds;
    std::vector<bool> iHexFlags;
    int32_t iLiveCount;
};

// What the Lumo slot of a thread context holds: a pattern context per
// descriptor, keyed by the descriptor's serial number.
class LumoThreadContext : public VornBaseContext {
public:
    LumoThreadContext() = default;
    ~LumoThreadContext() override;
    LumoThreadContext(const LumoThreadContext&) = delete;
    LumoThreadContext& operator=(const LumoThreadContext&) = delete;
    VornWstring toString() const override;

    // The context of a descriptor, or null.
    DataPatternContext* find(uint64_t serial) const;
    // The context of a descriptor, created with size entries when missing.
    DataPatternContext* obtain(uint64_t serial, int32_t size);
    // Frees a descriptor's context.
    void remove(uint64_t serial);
    size_t contextCount() const { return iContexts.size(); }

    // The calling thread's cache (created when missing), or that of the
    // given context.
    static LumoThreadContext* of(VornThreadContext* context);

private:
    std::map<uint64_t, DataPatternContext*> iContexts;
};

#endif
