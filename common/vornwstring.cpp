// String members compiled into every plug-in: storage forms, lookups,
// comparisons, the capacity rule, unsharing and release.
#include "vornwstring.h"

#include <cstring>
#include <new>

// Returns the count after the decrement, so exactly one caller sees 0 and may free the buffer. The
// acquire-release exchange makes the other holders' earlier writes visible to that caller before
// it frees.
long VornThreadSafeCount::decrement()
{
    long v = __atomic_load_n(&iCount, __ATOMIC_ACQUIRE);
    while (!__atomic_compare_exchange_n(&iCount, &v, v - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        // v now holds the value another thread stored; try again with it.
    }
    return v - 1;
}

// Gives write access to one unit, so a buffer with other holders is copied first; otherwise the
// write would show in their strings too. An index past the end is clamped to the position
// length(): on "abc", at(9) refers to unit 3.
unsigned short& VornWstring::at(unsigned int i)
{
    if (iWord >= 2 && remoteBuffer()->count.value() > 1) {
        copyToNewBuffer();
    }
    unsigned int len = length();
    unsigned short* text = const_cast<unsigned short*>(c_str());
    return text[i <= len ? i : len];
}

// A pos at or past the length skips the loop and gives npos.
unsigned int VornWstring::find(unsigned short u, unsigned int pos) const
{
    const unsigned short* text = c_str();
    unsigned int len = length();
    for (unsigned int i = pos; i < len; ++i) {
        if (text[i] == u) return i;
    }
    return npos;
}

// An empty pattern matches at pos, but only when pos lies inside the string. The test of n against
// len must come before the loop, as len - n is unsigned and would wrap. With len 5 and n 2 the
// last start tried is 3.
unsigned int VornWstring::find(const unsigned short* units, unsigned int pos, unsigned int n) const
{
    unsigned int len = length();
    if (pos >= len) return npos;
    if (n == 0) return pos;
    if (n > len) return npos;
    const unsigned short* text = c_str();
    for (unsigned int p = pos; p <= len - n; ++p) {
        if (compareElements(text + p, units, n) == 0) return p;
    }
    return npos;
}

// Orders by unsigned unit value, not by locale. Equal pointers, two nulls included, compare equal,
// and a null sorts before a non-null pointer; both pointers need n readable units.
int VornWstring::compareElements(const unsigned short* a, const unsigned short* b, unsigned int n)
{
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    for (unsigned int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// Compares the common prefix first and lets the length decide only on a tie, so "ab" sorts before
// "abc" and "b" after both.
int VornWstring::compareElements(const unsigned short* a, const unsigned short* b, unsigned int na, unsigned int nb)
{
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    int r = compareElements(a, b, na < nb ? na : nb);
    if (r != 0) return r;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

int VornWstring::compare(const VornWstring& other) const
{
    if (c_str() == other.c_str()) return 0;
    return compareElements(c_str(), other.c_str(), length(), other.length());
}

// Compares the n units at pos with the whole of other, so 0 also requires other to be n units
// long. A range that runs past the end gives 1, whatever other holds.
int VornWstring::compare(unsigned int pos, unsigned int n, const VornWstring& other) const
{
    // 64-bit sum: pos + n must not wrap round to a small value.
    if (uint64_t(pos) + n > length()) return 1;
    return compareElements(c_str() + pos, other.c_str(), n, other.length());
}

// The lengths must match before memcmp runs, or it could read past the shorter text. memcmp serves
// for equality alone: its byte order is not the unit order compare() needs.
bool VornWstring::equals(const VornWstring& other) const
{
    if (c_str() == other.c_str()) return true;
    unsigned int len = length();
    return len == other.length() && std::memcmp(c_str(), other.c_str(), len * sizeof(unsigned short)) == 0;
}

bool operator==(const VornWstring& a, const VornWstring& b) { return a.equals(b); }

// A null pointer equals an empty string. The scan of p is capped at len + 1 units, enough to tell
// that p is longer without reading all of it. A string holding a zero unit never equals p, whose
// length stops at its first zero.
bool operator==(const VornWstring& s, const unsigned short* p)
{
    unsigned int len = s.length();
    if (p == nullptr) return len == 0;
    if (VornWstring::stringLength(p, len + 1) != len) return false;
    return std::memcmp(s.c_str(), p, len * sizeof(unsigned short)) == 0;
}

unsigned int VornWstring::stringLength(const unsigned short* p)
{
    if (p == nullptr) return 0;
    unsigned int n = 0;
    while (p[n] != 0) ++n;
    return n;
}

// Tests n against max before reading p[n], so a text without a terminator is read for max units at
// most.
unsigned int VornWstring::stringLength(const unsigned short* p, unsigned int max)
{
    if (p == nullptr) return 0;
    unsigned int n = 0;
    while (n < max && p[n] != 0) ++n;
    return n;
}

// Grows in steps of one half from 37: 37, 55, 82, 123, so n = 60 gives 82. The terminator is not
// counted; whoever allocates adds a unit for it.
unsigned int VornWstring::calculateCapacity(unsigned int n) const
{
    if (n == 0) return 0;
    unsigned int c = 37;
    while (c < n) c = (c * 3) / 2;
    return c;
}

// With Terminated, dst needs room for n + 1 units.
void VornWstring::copyBuffer(unsigned short* dst, const unsigned short* src, unsigned int n, TerminatedType type)
{
    if (n < 30) {
        for (unsigned int i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        std::memcpy(dst, src, size_t(n) * sizeof(unsigned short));
    }
    if (type == Terminated) dst[n] = 0;
}

// Gives up one reference; the caller must not use the buffer afterwards. The block was allocated
// as a char array with the header constructed in place, hence the explicit destructor call and the
// delete[] on char.
void VornWstring::unlinkFromBuffer(VornRemoteBuffer* buffer)
{
    if (buffer->count.decrement() == 0) {
        buffer->~VornRemoteBuffer();
        delete[] reinterpret_cast<char*>(buffer);
    }
}

// Gives this string its own copy of the text. iWord must hold a remote buffer on entry, since its
// header is read at once.
void VornWstring::copyToNewBuffer()
{
    VornRemoteBuffer* shared = remoteBuffer();
    unsigned int n = shared->length;
    // An owned local buffer that is large enough is reused, which avoids an allocation.
    if (ownsLocalBuffer() && int(n) <= int(localBuffer()->capacity)) {
        VornLocalBuffer* local = localBuffer();
        copyBuffer(local->data(), shared->data(), n, Terminated);
        local->length = static_cast<unsigned char>(n);
        iWord = 1;
    } else {
        unsigned int capacity = calculateCapacity(n);
        char* block = new char[sizeof(VornRemoteBuffer) + (size_t(capacity) + 1) * sizeof(unsigned short)];
        VornRemoteBuffer* fresh = new (block) VornRemoteBuffer{VornThreadSafeCount(1), capacity, 0};
        copyBuffer(fresh->data(), shared->data(), n, Terminated);
        fresh->length = n;
        // Bit 0 of iWord is a flag stored beside the pointer and must survive the change of
        // buffer.
        iWord = reinterpret_cast<uintptr_t>(fresh) | (iWord & 1);
    }
    // Released last: this reference keeps the source text alive during the copy, even if the other
    // holders let go meanwhile.
    unlinkFromBuffer(shared);
}

VornWstring operator+(const VornWstring& a, const VornWstring& b)
{
    VornWstring result;
    result.reserve(a.length() + b.length());
    result.assign(a);
    result.appendInternal(b.c_str(), b.length(), 0);
    return result;
}

// --- members carried by the XML plug-in ---

VornWstring::VornWstring(const unsigned short* text) : iWord(0)
{
    // stringLength gives 0 for a null text, so null is passed on with length 0.
    assignInternal(text, stringLength(text), 0);
}

VornWstring::VornWstring(const VornWstring& other) : iWord(0)
{
    assign(other);
}

VornWstring& VornWstring::append(const VornWstring& other)
{
    return appendInternal(other.c_str(), other.length(), 0);
}

int VornWstring::stringContains(unsigned short unit, const unsigned short* set, unsigned int n)
{
    if (set == nullptr) return 0;  // an absent set contains nothing
    for (unsigned int i = 0; i < n; ++i) {
        if (set[i] == unit) return 1;
    }
    return 0;
}

// An empty set matches no unit, so n = 0 gives npos, as does a pos past the end.
unsigned int VornWstring::find_first_of(const unsigned short* set, unsigned int pos, unsigned int n) const
{
    if (set == nullptr) return npos;
    const unsigned short* text = c_str();
    unsigned int len = length();
    for (unsigned int i = pos; i < len; ++i) {
        if (stringContains(text[i], set, n)) return i;
    }
    return npos;
}

// Searches backwards from pos for the last match starting at or before it. In "abcabc", looking
// for "abc" from pos 9, start becomes 5, then 3, and the match at 3 is returned. An empty pattern
// matches at start, but an empty string always gives npos.
unsigned int VornWstring::rfind(const unsigned short* text, unsigned int pos, unsigned int n) const
{
    unsigned int len = length();
    if (len == 0 || text == nullptr || n > len) return npos;
    unsigned int start = pos >= len ? len - 1 : pos;
    // A match never runs past the end of the string.
    if (start > len - n) start = len - n;
    const unsigned short* own = c_str();
    // The test reads i before the decrement, so the body runs from start down to 0 and the
    // unsigned index ends the loop without wrapping into it.
    for (unsigned int i = start + 1; i-- > 0;) {
        if (compareElements(own + i, text, n) == 0) return i;
    }
    return npos;
}
