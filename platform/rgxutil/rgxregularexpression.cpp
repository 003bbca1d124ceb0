#include "rgxregularexpression.h"

#include "textbufferreader.h"
#include "vornthrowcore.h"

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/regx/Match.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>
#include <xercesc/util/regx/Token.hpp>

#include <algorithm>
#include <new>
#include <vector>

XERCES_CPP_NAMESPACE_USE

namespace {

const char* const kSourceFile = "rgxregularexpression";

// UTF-16 pointers cross into the engine here and nowhere else.
const XMLCh* toXml(const unsigned short* p) { return reinterpret_cast<const XMLCh*>(p); }
const unsigned short* fromXml(const XMLCh* p) { return reinterpret_cast<const unsigned short*>(p); }

// Compiled patterns live in per-thread caches that a thread gives back when
// it ends, which may be after the XML platform was terminated; their memory
// therefore comes from a manager that lives as long as the process.
class ProcessMemoryManager : public MemoryManager {
public:
    MemoryManager* getExceptionMemoryManager() override { return this; }
    void* allocate(XMLSize_t size) override
    {
        void* p = ::operator new(size, std::nothrow);
        if (!p) throw OutOfMemoryException();
        return p;
    }
    void deallocate(void* p) override { ::operator delete(p); }
};

MemoryManager* processMemoryManager()
{
    static MemoryManager* const manager = new ProcessMemoryManager;
    return manager;
}

// How far past its start a match can look: the longest text it can consume,
// in UTF-16 units, or -1 without a bound. Nesting deeper than the bound below
// counts as unbounded, so that the walk cannot run out of stack.
const int kMaxDepth = 200;
const int64_t kReachCap = int64_t(1) << 30;

int64_t reachOf(const Token* t, int depth)
{
    if (!t || depth > kMaxDepth) return -1;
    switch (t->getTokenType()) {
    case Token::T_CHAR:
        return t->getChar() > 0xFFFF ? 2 : 1;
    case Token::T_RANGE:
    case Token::T_NRANGE:
    case Token::T_DOT:
        return 2;  // a character outside the BMP takes two units
    case Token::T_STRING: {
        const XMLCh* s = t->getString();
        int64_t n = 0;
        while (s && s[n]) ++n;
        return n;
    }
    case Token::T_EMPTY:
    case Token::T_ANCHOR:
        return 0;
    case Token::T_CONCAT: {
        int64_t sum = 0;
        for (XMLSize_t i = 0; i < t->size(); ++i) {
            const int64_t r = reachOf(t->getChild(i), depth + 1);
            if (r < 0) return -1;
            sum += r;
            if (sum > kReachCap) return -1;
        }
        return sum;
    }
    case Token::T_UNION: {
        int64_t most = 0;
        for (XMLSize_t i = 0; i < t->size(); ++i) {
            const int64_t r = reachOf(t->getChild(i), depth + 1);
            if (r < 0) return -1;
            most = std::max(most, r);
        }
        return most;
    }
    case Token::T_PAREN:
        return reachOf(t->getChild(0), depth + 1);
    case Token::T_CLOSURE:
    case Token::T_NONGREEDYCLOSURE: {
        const int64_t r = reachOf(t->getChild(0), depth + 1);
        if (r == 0) return 0;
        if (r < 0 || t->getMax() < 0) return -1;
        const int64_t total = r * t->getMax();
        return total > kReachCap ? -1 : total;
    }
    default:  // back references and anything unknown
        return -1;
    }
}

// Beyond the text a match consumes, the engine's anchors look at most two
// units further (an end-of-text test allows a final line end); a window that
// reaches past that sees exactly what the whole text would show.
const int32_t kAnchorMargin = 4;

[[noreturn]] void throwEngineFailure(const char* function, uint32_t number, const char* key, const char* text,
                                     const XMLException& e, const unsigned short* pattern)
{
    VornWstring message(fromXml(e.getMessage()));
    if (pattern)
        vornThrow<VornRecoverableException>(nullptr, kSourceFile, __LINE__, function, key, number, text, message,
                                            VornWstring(pattern));
    vornThrow<VornRecoverableException>(nullptr, kSourceFile, __LINE__, function, key, number, text, message);
}


// The engine takes null-terminated patterns, so a null character that a
// pattern means literally is written in forms without one: outside a class
// as the control class less every other control character; inside a class
// by joining (or, negated, taking away) that one character.
typedef std::vector<unsigned short> Units;
const unsigned short kNullOnly[] = {'[', '\\', 'p', '{', 'C', 'c', '}', '-', '[', 0x0001, '-', 0x009F, ']', ']'};
const unsigned short kAllButNull[] = {'[', 0x0001, '-', 0xDBFF, 0xDFFF};  // up to U+10FFFF

void add(Units& out, const unsigned short* units, size_t n) { out.insert(out.end(), units, units + n); }

[[noreturn]] void throwNullInNestedClass(const unsigned short* pattern, size_t length)
{
    VornWstring text;
    text.assignInternal(pattern, static_cast<unsigned int>(length), 0);
    vornThrow<VornRecoverableException>(nullptr, kSourceFile, __LINE__, "rgxRegularExpression::rgxRegularExpression",
                                        "RGX_INVALID_PATTERN", RGX_INVALID_PATTERN,
                                        "Regular expression does not compile",
                                        "A null character is not supported in a class with a nested class",
                                        text);
}

// The class that starts at pattern[i] ('['), rewritten when it holds a null;
// i moves past it.
void rewriteClass(const unsigned short* p, size_t n, size_t& i, Units& out)
{
    const size_t begin = i;
    size_t k = i + 1;
    const bool negated = k < n && p[k] == '^';
    if (negated) ++k;
    const size_t itemsBegin = k;
    int depth = 1;
    bool nested = false;
    bool hasNull = false;
    for (; k < n && depth > 0; ++k) {
        if (p[k] == '\\' && k + 1 < n) {
            hasNull = hasNull || p[k + 1] == 0;
            ++k;
        } else if (p[k] == '[') {
            ++depth;
            nested = true;
        } else if (p[k] == ']') {
            --depth;
        } else if (p[k] == 0) {
            hasNull = true;
        }
    }
    i = k;
    if (!hasNull) {
        add(out, p + begin, k - begin);
        return;
    }
    if (nested || depth != 0) throwNullInNestedClass(p, n);
    // The members without the null; a range that starts at it starts at 1.
    Units members;
    const size_t itemsEnd = k - 1;  // the closing bracket
    for (size_t j = itemsBegin; j < itemsEnd; ++j) {
        const bool escapedNull = p[j] == '\\' && j + 1 < itemsEnd && p[j + 1] == 0;
        if (p[j] == 0 || escapedNull) {
            if (escapedNull) ++j;
            if (j + 2 < itemsEnd && p[j + 1] == '-') {
                members.push_back(0x0001);
                members.push_back('-');
                ++j;
            }
            continue;
        }
        if (p[j] == '\\' && j + 1 < itemsEnd) members.push_back(p[j++]);
        members.push_back(p[j]);
    }
    if (negated) {
        add(out, kAllButNull, sizeof kAllButNull / sizeof kAllButNull[0]);
        if (!members.empty()) {
            out.push_back('-');
            out.push_back('[');
            add(out, members.data(), members.size());
            out.push_back(']');
        }
        out.push_back(']');
        return;
    }
    if (members.empty()) {
        add(out, kNullOnly, sizeof kNullOnly / sizeof kNullOnly[0]);
        return;
    }
    static const unsigned short kControls[] = {'\\', 'p', '{', 'C', 'c', '}', '-', '[', 0x0001, '-', 0x009F, '-', '['};
    out.push_back('[');
    add(out, members.data(), members.size());
    add(out, kControls, sizeof kControls / sizeof kControls[0]);
    add(out, members.data(), members.size());
    out.push_back(']');
    out.push_back(']');
    out.push_back(']');
}

Units withoutNulls(const unsigned short* p, size_t n)
{
    Units out;
    out.reserve(n + 16);
    size_t i = 0;
    while (i < n) {
        if (p[i] == '\\' && i + 1 < n) {
            if (p[i + 1] == 0) {
                add(out, kNullOnly, sizeof kNullOnly / sizeof kNullOnly[0]);
            } else {
                out.push_back(p[i]);
                out.push_back(p[i + 1]);
            }
            i += 2;
        } else if (p[i] == '[') {
            rewriteClass(p, n, i, out);
        } else if (p[i] == 0) {
            add(out, kNullOnly, sizeof kNullOnly / sizeof kNullOnly[0]);
            ++i;
        } else {
            out.push_back(p[i++]);
        }
    }
    return out;
}

}  // namespace

// --- the engine ----------------------------------------------------------------

// The engine's own matcher, entered at one offset only: its public matches()
// searches forward for a match and measures the whole text first, which is
// neither anchored nor cheap.
class rgxRegularExpression::Engine : public RegularExpression {
public:
    Engine(const XMLCh* pattern, MemoryManager* manager) : RegularExpression(pattern, manager) {}

    int groups() const { return fNoGroups; }
    const Token* tokenTree() const { return fTokenTree; }

    // The end of a match of text[start..) within limit, or -1.
    int matchAt(const XMLCh* text, XMLSize_t length, XMLSize_t start, XMLSize_t limit, Match* match) const
    {
        Context context(fMemoryManager);
        context.reset(text, length, start, limit, fNoClosures, fOptions);
        match->setNoGroups(fNoGroups);
        context.fMatch = match;
        context.fAdoptMatch = false;
        const int end = this->match(&context, fOperations, start);
        if (end >= 0) {
            match->setStartPos(0, static_cast<int>(start));
            match->setEndPos(0, end);
        }
        return end;
    }
};

// --- the match record ------------------------------------------------------------

struct rgxMatch::State {
    int32_t noGroups = -1;
    std::vector<int32_t> starts;
    std::vector<int32_t> ends;

    // The decoded text: units[i] starts at byte offsets[i]; offsets has one
    // more entry, the end of the last unit. It belongs to one reader over one
    // buffer in one code page.
    const TextBufferReader* reader = nullptr;
    const BitstreamBuffer* buffer = nullptr;
    const CPUnicodeConverter* converter = nullptr;
    const void* data = nullptr;
    int32_t length = -1;
    std::vector<XMLCh> units;
    std::vector<int32_t> offsets;
    bool undecodable = false;  // the bytes at offsets.back() are no character

    void clearText()
    {
        units.clear();
        offsets.clear();
        undecodable = false;
    }
    void restartAt(int32_t offset)
    {
        clearText();
        offsets.push_back(offset);
    }
    // Index of the unit at byte offset, restarting the text there when it is
    // not at a unit boundary of what is decoded.
    size_t indexOf(int32_t offset);
    // Decodes until `wanted` units follow index `from` or the reader ends.
    void extend(TextBufferReader& reader, size_t from, size_t wanted);
};

size_t rgxMatch::State::indexOf(int32_t offset)
{
    if (offsets.empty() || offset < offsets.front() || offset > offsets.back()) {
        restartAt(offset);
        return 0;
    }
    auto at = std::lower_bound(offsets.begin(), offsets.end(), offset);
    if (at == offsets.end() || *at != offset) {
        restartAt(offset);
        return 0;
    }
    size_t index = static_cast<size_t>(at - offsets.begin());
    // Text far behind the current offset is dropped, keeping a little for
    // look-ahead that puts the offset back.
    const size_t keep = 1024;
    if (index > 65536 && index > units.size() / 2) {
        const size_t drop = index - keep;
        units.erase(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(drop));
        offsets.erase(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(drop));
        index = keep;
    }
    return index;
}

void rgxMatch::State::extend(TextBufferReader& reader, size_t from, size_t wanted)
{
    while (!undecodable && units.size() - from < wanted) {
        const int32_t at = offsets.back();
        unsigned short unit = 0;
        int byteLength = 0;
        bool read = false;
        try {
            read = reader.getCharacter(&unit, false, &byteLength, at);
        } catch (const VornException&) {
            undecodable = true;  // a match cannot take bytes that are no text
            break;
        }
        if (!read || byteLength <= 0) break;  // the readable end (it may grow again)
        units.push_back(static_cast<XMLCh>(unit));
        offsets.push_back(at + byteLength);
    }
}

rgxMatch::rgxMatch() : iState(new State) {}

rgxMatch::~rgxMatch() = default;

int32_t rgxMatch::getNoGroups() const { return iState->noGroups; }

int32_t rgxMatch::getStartPos(int32_t group) const
{
    if (group < 0 || group >= iState->noGroups)
        vornThrow<VornRecoverableException>(nullptr, kSourceFile, __LINE__, "rgxMatch::getStartPos",
                                            "RGX_NO_SUCH_GROUP", RGX_NO_SUCH_GROUP, "No such group in the match",
                                            group, iState->noGroups);
    return iState->starts[static_cast<size_t>(group)];
}

int32_t rgxMatch::getEndPos(int32_t group) const
{
    if (group < 0 || group >= iState->noGroups)
        vornThrow<VornRecoverableException>(nullptr, kSourceFile, __LINE__, "rgxMatch::getEndPos",
                                            "RGX_NO_SUCH_GROUP", RGX_NO_SUCH_GROUP, "No such group in the match",
                                            group, iState->noGroups);
    return iState->ends[static_cast<size_t>(group)];
}

void rgxMatch::clearDecodedText()
{
    iState->clearText();
    iState->reader = nullptr;
    // Text decoded for one very large input is not kept for the next.
    const size_t keptRoom = size_t(1) << 16;
    if (iState->units.capacity() > keptRoom) decltype(iState->units)().swap(iState->units);
    if (iState->offsets.capacity() > keptRoom) decltype(iState->offsets)().swap(iState->offsets);
}

int32_t rgxMatch::getDecodedEnd() const { return iState->offsets.empty() ? -1 : iState->offsets.back(); }

// --- the expression ------------------------------------------------------------------

rgxRegularExpression::rgxRegularExpression(const unsigned short* pattern) : iEngine(nullptr), iReach(-1)
{
    static const unsigned short kEmpty[1] = {0};
    const unsigned short* text = pattern ? pattern : kEmpty;
    compile(text, text);
}

rgxRegularExpression::rgxRegularExpression(const unsigned short* pattern, int32_t length)
    : iEngine(nullptr), iReach(-1)
{
    std::vector<unsigned short> original(pattern, pattern + (pattern && length > 0 ? length : 0));
    original.push_back(0);
    std::vector<unsigned short> written = withoutNulls(original.data(), original.size() - 1);
    written.push_back(0);
    compile(written.data(), original.data());
}

void rgxRegularExpression::compile(const unsigned short* pattern, const unsigned short* original)
{
    try {
        iEngine = new (processMemoryManager()) Engine(toXml(pattern), processMemoryManager());
    } catch (const OutOfMemoryException&) {
        throw std::bad_alloc();
    } catch (const XMLException& e) {
        throwEngineFailure("rgxRegularExpression::rgxRegularExpression", RGX_INVALID_PATTERN, "RGX_INVALID_PATTERN",
                           "Regular expression does not compile", e, original);
    }
    iReach = static_cast<int32_t>(reachOf(iEngine->tokenTree(), 0));
}

rgxRegularExpression::~rgxRegularExpression() { delete iEngine; }

int32_t rgxRegularExpression::getNoGroups() const { return iEngine->groups(); }

int32_t rgxRegularExpression::getMatchReach() const { return iReach; }

bool rgxRegularExpression::matches(TextBufferReader& reader, int32_t offset, rgxMatch* match) const
{
    rgxMatch local;
    rgxMatch::State& state = *(match ? match : &local)->iState;
    state.noGroups = -1;
    state.starts.clear();
    state.ends.clear();

    const int32_t end = reader.getEndOffset();
    if (offset < 0 || offset > end) return false;

    // The decoded text is reused only while it comes from the same bytes.
    const BitstreamBuffer* buffer = reader.getBuffer();
    int32_t available = 0;
    const void* data = buffer ? buffer->getData(&available, 0) : nullptr;
    const int32_t length = buffer ? buffer->getLength() : 0;
    if (state.reader != &reader || state.buffer != buffer || state.converter != reader.getConverter() ||
        state.data != data || state.length != length) {
        state.clearText();
        state.reader = &reader;
        state.buffer = buffer;
        state.converter = reader.getConverter();
        state.data = data;
        state.length = length;
    }

    const size_t start = state.indexOf(offset);
    const int32_t reach = iReach;
    const size_t wanted = reach < 0 ? static_cast<size_t>(-1) / 2 : static_cast<size_t>(reach) + kAnchorMargin;
    state.extend(reader, start, wanted);

    // Units decoded while the reader reached further may lie beyond the end
    // now in force: the text ends at the last unit that ends within it.
    auto last = std::upper_bound(state.offsets.begin() + static_cast<std::ptrdiff_t>(start), state.offsets.end(), end);
    size_t limit = static_cast<size_t>(last - state.offsets.begin()) - 1;
    if (reach >= 0) limit = std::min(limit, start + static_cast<size_t>(reach) + kAnchorMargin);

    static const XMLCh kNoText[1] = {0};
    const XMLCh* text = state.units.empty() ? kNoText : state.units.data();
    Match record(processMemoryManager());
    int matchEnd = -1;
    try {
        matchEnd = iEngine->matchAt(text, state.units.size(), start, limit, &record);
    } catch (const OutOfMemoryException&) {
        throw std::bad_alloc();
    } catch (const XMLException& e) {
        throwEngineFailure("rgxRegularExpression::matches", RGX_MATCH_FAILED, "RGX_MATCH_FAILED",
                           "Regular expression match failed", e, nullptr);
    }
    if (matchEnd < 0) return false;

    const int groups = record.getNoGroups();
    state.starts.resize(static_cast<size_t>(groups));
    state.ends.resize(static_cast<size_t>(groups));
    for (int g = 0; g < groups; ++g) {
        const int s = record.getStartPos(g);
        const int e = record.getEndPos(g);
        state.starts[static_cast<size_t>(g)] = s < 0 ? -1 : state.offsets[static_cast<size_t>(s)];
        state.ends[static_cast<size_t>(g)] = e < 0 ? -1 : state.offsets[static_cast<size_t>(e)];
    }
    state.noGroups = groups;
    return true;
}
