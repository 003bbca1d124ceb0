/*
 * Caches compiled data patterns per thread and per descriptor, so that a pattern compiled once can
 * be reused by later lookups. GetDataPatternObject drives the work: it reaches the thread's cache
 * through the thread context's slot, obtains the pattern context filed under the descriptor's
 * serial number, and then reuses, replaces or compiles the entry. A text with hexadecimal escapes
 * is first rewritten by ReplaceHexEncodedValuesInPattern, and its entry is tied to one converter
 * identifier. The parallel arrays and the live count have to change together. No lock guards them,
 * so a cache must stay with one thread.
 */
#include "lumothreadcontext.h"

#include "cpunicodeconverter.h"
#include "hexdigit.h"
#include "lumodictionaryinfo.h"
#include "rgxregularexpression.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

// Hands out 1, 2, 3 and so on. The atomic increment returns the old value, so two threads asking
// at once still get different serials, and the cache maps can use them as keys without confusing
// two descriptors.
uint64_t lumoNextDescriptorSerial()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

// --- pattern context ------------------------------------------------------------

DataPatternContext::DataPatternContext(int32_t size)
    : iPatterns(static_cast<size_t>(size > 0 ? size : 1), nullptr),
      iUseCounts(iPatterns.size(), 0),
      iConverterIds(iPatterns.size(), -1),
      iHexFlags(iPatterns.size(), false),
      iLiveCount(0)
{
}

DataPatternContext::~DataPatternContext()
{
    // Entries that were never compiled or were removed are null, and deleting null does nothing.
    for (rgxRegularExpression* p : iPatterns) delete p;
}

rgxRegularExpression* DataPatternContext::createDataPatternObject(const unsigned short* pattern, int32_t length,
                                                                  int32_t index, int32_t converterId, bool hexadecimal)
{
    const size_t i = static_cast<size_t>(index);
    // Compiled before any field is touched: if the constructor throws, the entry and the live
    // count are still as they were.
    std::unique_ptr<rgxRegularExpression> compiled(new rgxRegularExpression(pattern, length));
    delete iPatterns[i];  // never live here: the caller asks only for a missing one
    iPatterns[i] = compiled.release();
    iUseCounts[i] = 1;
    // A plain pattern leaves the identifier at -1 and the flag false, as the constructor or
    // removeDataPattern set them. An entry must therefore be cleared through removeDataPattern
    // before its index is compiled again.
    if (hexadecimal) {
        iConverterIds[i] = converterId;
        iHexFlags[i] = true;
    }
    ++iLiveCount;
    return iPatterns[i];
}

void DataPatternContext::incrementReferenceCount(int32_t index)
{
    int32_t& count = iUseCounts[static_cast<size_t>(index)];
    // The test keeps a count already at the maximum from overflowing. A count of 0x7FFFFFFE rises
    // to 0x7FFFFFFF here, and the next step then clears all counts, this one included, so that all
    // entries compete equally again for staying in the cache.
    if (count < 0x7FFFFFFF) ++count;
    if (count == 0x7FFFFFFF) {
        for (int32_t& c : iUseCounts) c = 0;
    }
}

void DataPatternContext::removeDataPattern(int32_t index)
{
    const size_t i = static_cast<size_t>(index);
    iUseCounts[i] = 0;
    // The live count drops only when a pattern was really there, so removing an empty entry is
    // harmless and the count keeps matching the non-null pointers.
    if (iPatterns[i]) {
        delete iPatterns[i];
        iPatterns[i] = nullptr;
        --iLiveCount;
    }
    iConverterIds[i] = -1;
    iHexFlags[i] = false;
}

void DataPatternContext::removeOldestDataPattern()
{
    int32_t chosen = -1;
    for (int32_t i = 1; i < size(); ++i) {
        // The strict comparison keeps the first of equal counts: with counts 4, 2 and 2 at indexes
        // 1, 2 and 3, index 2 is chosen. Empty entries are skipped, since their count of 0 would
        // otherwise win without freeing anything.
        if (iPatterns[static_cast<size_t>(i)] &&
            (chosen < 0 || iUseCounts[static_cast<size_t>(i)] < iUseCounts[static_cast<size_t>(chosen)]))
            chosen = i;
    }
    if (chosen < 0) return;
    // Read before the removal, which sets the count to 0; the report below needs the old value.
    const int32_t uses = iUseCounts[static_cast<size_t>(chosen)];
    removeDataPattern(chosen);
    // The report file is the one the environment names; it is opened only to
    // append these lines, and one that cannot be written is passed over.
    const char* path = std::getenv("PRF_DATAPATTERN_REPORT");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "\nData Pattern Overflow.\nData Pattern index: %d\nData Pattern use count: %d\n\n", chosen,
                     uses);
        std::fclose(f);
    }
}

// --- thread context -----------------------------------------------------------------

LumoThreadContext::~LumoThreadContext()
{
    for (auto& entry : iContexts) delete entry.second;
}

VornWstring LumoThreadContext::toString() const { return VornWstring(); }

DataPatternContext* LumoThreadContext::find(uint64_t serial) const
{
    auto it = iContexts.find(serial);
    return it == iContexts.end() ? nullptr : it->second;
}

DataPatternContext* LumoThreadContext::obtain(uint64_t serial, int32_t size)
{
    // A missing key is inserted with a null pointer, and the reference lets the new context be
    // stored without a second lookup. The size matters only on creation; an existing context keeps
    // its own.
    DataPatternContext*& slot = iContexts[serial];
    if (!slot) slot = new DataPatternContext(size);
    return slot;
}

void LumoThreadContext::remove(uint64_t serial)
{
    auto it = iContexts.find(serial);
    if (it == iContexts.end()) return;
    delete it->second;
    iContexts.erase(it);
}

LumoThreadContext* LumoThreadContext::of(VornThreadContext* context)
{
    // A null argument means the calling thread. A caller that already holds its thread context can
    // pass it and save this lookup.
    if (!context) context = VornThreadManager::instance()->acquireThreadContext();
    const int slot = CLumoDictionaryInfo::threadContextSlotNumber;
    LumoThreadContext* lumo = static_cast<LumoThreadContext*>(context->dataForSlot(slot));
    if (!lumo) {
        // The unique_ptr frees the new cache if storing it throws. Ownership is let go only after
        // the slot holds the pointer.
        std::unique_ptr<LumoThreadContext> created(new LumoThreadContext);
        context->setDataForSlot(slot, created.get());
        lumo = created.release();
    }
    return lumo;
}

// --- the descriptor's side ---------------------------------------------------------------

void CLumoDictionaryInfo::releaseThreadDataPatternCache()
{
    // Only the calling thread's entry: other threads' entries of this
    // descriptor can never be found again (their key is not reused) and go
    // when those threads end.
    VornThreadContext* context = VornThreadManager::instance()->acquireThreadContext();
    // Reads the slot directly instead of calling of(), which would create an empty cache just to
    // remove nothing from it.
    VornBaseContext* held = context->dataForSlot(threadContextSlotNumber);
    if (held) static_cast<LumoThreadContext*>(held)->remove(iDataPatternSerial);
}

rgxRegularExpression* CLumoDictionaryInfo::GetDataPatternObject(const int index, const CPUnicodeConverter* converter,
                                                                const int32_t converterId, _HEX_ERROR_TYPE& error) const
{
    return GetDataPatternObject(index, converter, converterId, error,
                                VornThreadManager::instance()->acquireThreadContext());
}

// Returns the compiled pattern, or null with error set when an escape cannot be replaced; on
// success error is left untouched. A pattern that does not compile throws instead. The cache keeps
// ownership of the result, and a later lookup in the same thread may discard it to make room, so
// callers must not delete it or hold on to it.
rgxRegularExpression* CLumoDictionaryInfo::GetDataPatternObject(const int index, const CPUnicodeConverter* converter,
                                                                const int32_t converterId, _HEX_ERROR_TYPE& error,
                                                                VornThreadContext* threadContext) const
{
    static const char* const function = "CLumoDictionaryInfo::GetDataPatternObject";
    VornLog::FastEntryItem(function, VornLog::isTraceActive()) << index << converterId << VornLog::FastItem::end;
    // Later accesses to the pattern texts and the cache arrays are unchecked, so a bad index has
    // to stop here. Index 0 is refused because pattern numbers start at 1.
    if (index < 1 || index > iPatternCount || static_cast<size_t>(index) >= iPatternTexts.size() ||
        !iPatternTexts[static_cast<size_t>(index)])
        throwInvalidDictIndex(function, "data pattern", index);

    // One entry more than there are patterns, because index 0 is unused: 3 patterns need 4
    // entries, 0 to 3.
    DataPatternContext* patterns = LumoThreadContext::of(threadContext)->obtain(iDataPatternSerial, iPatternCount + 1);
    rgxRegularExpression* result = patterns->getPattern(index);
    // A pattern compiled from escapes belongs to the code page it was
    // compiled for.
    if (result && patterns->isHexadecimal(index) && patterns->getConverterId(index) != converterId) {
        // Removing the entry first also lowers the live count and resets the flag, so the code
        // below can treat it like a pattern not compiled yet.
        patterns->removeDataPattern(index);
        result = nullptr;
    }
    if (result) {
        patterns->incrementReferenceCount(index);
    } else {
        // Room is made before compiling: with 50 live patterns, one goes and the new one brings
        // the count back to 50.
        if (patterns->getLiveCount() >= DataPatternContext::MAX_LIVE_PATTERNS) patterns->removeOldestDataPattern();
        const VornWstring& text = *iPatternTexts[static_cast<size_t>(index)];
        // Text without an escape start compiles the same for any converter, so it is cached with
        // identifier -1 and shared between code pages.
        if (text.find(startHexPattern.c_str(), 0, startHexPattern.length()) == VornWstring::npos) {
            result = patterns->createDataPatternObject(text.c_str(), static_cast<int32_t>(text.length()), index, -1,
                                                       false);
        } else {
            // The replacement edits its argument, while the descriptor's text must keep its
            // escapes for compiling again under another code page.
            VornWstring copy = text;
            const _HEX_ERROR_TYPE replaced = ReplaceHexEncodedValuesInPattern(copy, converter);
            if (replaced != HEX_NO_ERROR) {
                // Nothing is cached on failure, so the next request for this pattern tries the
                // replacement again.
                error = replaced;
            } else {
                result = patterns->createDataPatternObject(copy.c_str(), static_cast<int32_t>(copy.length()), index,
                                                           converterId, true);
            }
        }
    }
    VornLog::FastExitItem(function, VornLog::isTraceActive()) << (result != nullptr) << VornLog::FastItem::end;
    return result;
}

// Replaces escapes in place, one at a time from the left, until none is left or one fails. After a
// failure the pattern may already hold earlier replacements, so the caller should drop it.
_HEX_ERROR_TYPE CLumoDictionaryInfo::ReplaceHexEncodedValuesInPattern(VornWstring& pattern,
                                                                      const CPUnicodeConverter* converter) const
{
    static const char* const function = "CLumoDictionaryInfo::ReplaceHexEncodedValuesInPattern";
    VornLog::FastEntryItem(function, VornLog::isTraceActive()) << pattern << VornLog::FastItem::end;
    const bool bytes = iLumoMsgSet.messagingStandard == 5;
    const uint32_t limit = bytes ? 0xFF : 0xFFFF;
    _HEX_ERROR_TYPE result = HEX_NO_ERROR;
    for (;;) {
        const unsigned int start = pattern.find(startHexPattern.c_str(), 0, startHexPattern.length());
        if (start == VornWstring::npos) break;
        const unsigned int end = pattern.find(endHexPattern.c_str()[0], start);
        if (end == VornWstring::npos) break;  // an unterminated escape stays text
        const unsigned short* p = pattern.c_str();
        uint32_t value = 0;
        bool tooBig = false;
        // The loop keeps checking digits after the value has grown too big, so an invalid
        // character is reported in preference to a size error.
        for (unsigned int i = start + startHexPattern.length(); i < end; ++i) {
            const int digit = hexDigitValue(p[i]);
            if (digit < 0) {
                result = HEX_INVALID_CHARACTER;
                break;
            }
            // However many digits follow, a value past the limit stays past it.
            if (!tooBig) value = (value << 4) | static_cast<uint32_t>(digit);
            if (value > limit) tooBig = true;
        }
        if (result != HEX_NO_ERROR) break;
        if (tooBig) {
            result = HEX_VALUE_TOO_BIG;
            break;
        }
        unsigned short unit = static_cast<unsigned short>(value);
        if (bytes) {
            if (!converter) {
                result = HEX_CONVERSION_FAILED;
                break;
            }
            // In this mode the escape names a byte of the code page, not a character, so it is
            // converted to the one UTF-16 unit it stands for. A byte that does not give exactly
            // one unit is an error.
            const char byte = static_cast<char>(value);
            VornWstring converted;
            UErrorCode status = U_ZERO_ERROR;
            converter->toUnicodeString(converted, &byte, 1, status);
            if (status == U_ILLEGAL_CHAR_FOUND) {
                result = HEX_NOT_IN_CODE_PAGE;
                break;
            }
            if (U_FAILURE(status) || converted.length() != 1) {
                result = HEX_CONVERSION_FAILED;
                break;
            }
            unit = converted.c_str()[0];
        }
        // The search starts again from the beginning, so an escape that
        // yields '&' can begin a new escape with the text after it.
        pattern.replaceInternal(start, end - start + 1, &unit, 1, 0);
    }
    VornLog::FastExitItem(function, VornLog::isTraceActive()) << static_cast<int>(result) << VornLog::FastItem::end;
    return result;
}
