// The string members that live in the core library: everything that changes
// a string's text. Each one unshares a buffer whose count is above 1 before it
// writes, and releases buffers through the carried decrement.
#include "vornwstring.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

long VornThreadSafeCount::increment()
{
    return __atomic_add_fetch(&iCount, 1, __ATOMIC_ACQ_REL);
}

// The longest text the capacity rule can size: its last step below 2^31. One
// more unit would take the rule past 32 bits, where it wraps and never ends.
constexpr unsigned int kMaxUnits = 0x7921C069u;

struct VornWstringStorage {
    typedef VornWstring::VornRemoteBuffer Remote;

    static Remote* newBuffer(unsigned int capacity)
    {
        char* block = new char[sizeof(Remote) + (size_t(capacity) + 1) * sizeof(unsigned short)];
        Remote* r = new (block) Remote{VornThreadSafeCount(1), capacity, 0};
        r->data()[0] = 0;
        return r;
    }

    static void release(VornWstring& s)
    {
        if (s.iWord >= 2) {
            VornWstring::unlinkFromBuffer(s.remoteBuffer());
            s.iWord &= 1;
        }
    }

    static void write(unsigned short* dst, const unsigned short* src, unsigned int n, int fill)
    {
        if (fill) {
            for (unsigned int i = 0; i < n; ++i) dst[i] = src[0];
        } else if (n) {
            std::memmove(dst, src, size_t(n) * sizeof(unsigned short));
        }
    }

    // The common edits of a parse, setting or extending a string by units
    // from elsewhere, without the primitive's general steps: the text from
    // pos on becomes the n units of src when the string's own unshared
    // buffer holds the result and src lies outside it. False, with the
    // string untouched, when that is not so; replace then does the edit,
    // which ends in the same state.
    static bool writeInPlace(VornWstring& s, unsigned int pos, const unsigned short* src, unsigned int n, int fill)
    {
        if (fill || src == nullptr || n == 0 || s.iWord == 0) return false;
        unsigned short* text;
        unsigned int capacity;
        if (s.iWord == 1) {
            text = s.localBuffer()->data();
            capacity = s.localBuffer()->capacity;
        } else {
            Remote* r = s.remoteBuffer();
            if (r->count.value() > 1) return false;
            text = r->data();
            capacity = r->capacity;
        }
        const uint64_t newLen = uint64_t(pos) + n;
        if (newLen > capacity || newLen > kMaxUnits) return false;
        // A source inside the buffer (its text, or the room after it) would
        // be overwritten while it is read.
        if (src + n > text && src <= text + capacity) return false;
        std::memcpy(text + pos, src, size_t(n) * sizeof(unsigned short));
        text[newLen] = 0;
        if (s.iWord == 1)
            s.localBuffer()->length = static_cast<unsigned char>(newLen);
        else
            s.remoteBuffer()->length = static_cast<unsigned int>(newLen);
        return true;
    }

    // The one editing primitive: the range (pos, count) becomes n units of
    // src (or n copies of src[0] when fill is set).
    static VornWstring& replace(VornWstring& s, unsigned int pos, unsigned int count,
                                const unsigned short* src, unsigned int n, int fill)
    {
        if (src == nullptr) n = 0;
        const unsigned int len = s.length();
        if (pos > len) pos = len;
        if (count > len - pos) count = len - pos;
        const uint64_t wanted = uint64_t(len) - count + n;
        if (wanted > kMaxUnits) throw std::length_error("VornWstring too long");
        const unsigned int newLen = static_cast<unsigned int>(wanted);
        if (newLen == 0) {
            s.clear();
            return s;
        }

        const unsigned short* old = s.c_str();
        std::vector<unsigned short> aliased;
        unsigned short fillUnit = 0;
        if (n && fill) {
            // Taken now: the unit may lie in the part of our text that moves.
            fillUnit = src[0];
            src = &fillUnit;
        } else if (n && src >= old && src <= old + len) {
            // The source lies inside our own text, which is about to move.
            aliased.assign(src, src + n);
            src = aliased.data();
        }
        const unsigned int tail = len - pos - count;
        const bool shared = s.iWord >= 2 && s.remoteBuffer()->count.value() > 1;
        const bool local = s.iWord == 1;

        if ((local && newLen <= s.localBuffer()->capacity) ||
            (s.iWord >= 2 && !shared && s.remoteBuffer()->capacity >= newLen)) {
            unsigned short* text = const_cast<unsigned short*>(old);
            if (tail) std::memmove(text + pos + n, text + pos + count, size_t(tail) * sizeof(unsigned short));
            write(text + pos, src, n, fill);
            text[newLen] = 0;
            if (local) {
                s.localBuffer()->length = static_cast<unsigned char>(newLen);
            } else {
                s.remoteBuffer()->length = newLen;
            }
            return s;
        }

        unsigned short* text;
        Remote* fresh = nullptr;
        if (s.ownsLocalBuffer() && !local && newLen <= s.localBuffer()->capacity) {
            text = s.localBuffer()->data();  // remote text that fits back home
        } else {
            fresh = newBuffer(s.calculateCapacity(newLen));
            text = fresh->data();
        }
        VornWstring::copyBuffer(text, old, pos, VornWstring::NotTerminated);
        write(text + pos, src, n, fill);
        VornWstring::copyBuffer(text + pos + n, old + pos + count, tail, VornWstring::NotTerminated);
        text[newLen] = 0;

        release(s);
        if (fresh) {
            fresh->length = newLen;
            s.iWord = reinterpret_cast<uintptr_t>(fresh) | (s.iWord & 1);
        } else {
            s.iWord = 1;
            s.localBuffer()->length = static_cast<unsigned char>(newLen);
        }
        return s;
    }
};

VornWstring& VornWstring::assign(const VornWstring& other)
{
    if (this == &other) return *this;
    if (iWord >= 2 && other.iWord >= 2 && remoteBuffer() == other.remoteBuffer()) return *this;
    if (other.iWord >= 2) {
        VornRemoteBuffer* r = other.remoteBuffer();
        r->count.increment();
        VornWstringStorage::release(*this);
        iWord = reinterpret_cast<uintptr_t>(r) | (iWord & 1);
        return *this;
    }
    if (other.iWord == 0) {
        clear();
        return *this;
    }
    return assignInternal(other.c_str(), other.length(), 0);
}

VornWstring& VornWstring::assignInternal(const unsigned short* src, unsigned int n, int fill)
{
    if (VornWstringStorage::writeInPlace(*this, 0, src, n, fill)) return *this;
    return VornWstringStorage::replace(*this, 0, length(), src, n, fill);
}

VornWstring& VornWstring::appendInternal(const unsigned short* src, unsigned int n, int fill)
{
    if (VornWstringStorage::writeInPlace(*this, length(), src, n, fill)) return *this;
    return VornWstringStorage::replace(*this, length(), 0, src, n, fill);
}

VornWstring& VornWstring::replaceInternal(unsigned int pos, unsigned int count, const unsigned short* src,
                                          unsigned int n, int fill)
{
    return VornWstringStorage::replace(*this, pos, count, src, n, fill);
}

VornWstring& VornWstring::eraseInternal(unsigned int pos, unsigned int count)
{
    return VornWstringStorage::replace(*this, pos, count, nullptr, 0, 0);
}

VornWstring& VornWstring::insertInternal(unsigned int pos, const unsigned short* src, unsigned int n, int fill)
{
    return VornWstringStorage::replace(*this, pos, 0, src, n, fill);
}

void VornWstring::reserve(unsigned int n)
{
    if (n > kMaxUnits) throw std::length_error("VornWstring too long");
    if (iWord == 1 && n <= localBuffer()->capacity) return;
    if (iWord >= 2 && remoteBuffer()->count.value() == 1 && remoteBuffer()->capacity >= n) return;
    if (iWord == 0 && n == 0) return;
    if (ownsLocalBuffer() && iWord != 1 && n <= localBuffer()->capacity && length() <= localBuffer()->capacity) {
        copyToNewBuffer();  // a shared remote text fits the local buffer
        return;
    }
    unsigned int len = length();
    VornRemoteBuffer* fresh = VornWstringStorage::newBuffer(calculateCapacity(n > len ? n : len));
    copyBuffer(fresh->data(), c_str(), len, Terminated);
    fresh->length = len;
    VornWstringStorage::release(*this);
    iWord = reinterpret_cast<uintptr_t>(fresh) | (iWord & 1);
}

VornWstring VornWstring::substr(unsigned int pos, unsigned int count) const
{
    VornWstring result;
    unsigned int len = length();
    if (pos > len) pos = len;
    if (count > len - pos) count = len - pos;
    result.assignInternal(c_str() + pos, count, 0);
    return result;
}

void VornWstring::clear()
{
    VornWstringStorage::release(*this);
    if (iWord == 1) {
        localBuffer()->length = 0;
        localBuffer()->data()[0] = 0;
    }
}

unsigned int VornWstring::copy(unsigned short* dst, unsigned int n, unsigned int pos) const
{
    unsigned int len = length();
    if (pos >= len) return 0;
    if (n > len - pos) n = len - pos;
    copyBuffer(dst, c_str() + pos, n, NotTerminated);
    return n;
}

VornWstring convertString(const wchar_t* text)
{
    return VornWstringConvertor::toVornWstring(text);
}

unsigned short convertChar(wchar_t c)
{
    return static_cast<unsigned short>(c);
}

VornWstring VornWstringConvertor::toVornWstring(const wchar_t* text)
{
    VornWstring result;
    if (text == nullptr) return result;
    std::vector<unsigned short> units;
    for (; *text; ++text) {
        uint32_t c = static_cast<uint32_t>(*text);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            units.push_back(static_cast<unsigned short>(0xD800 + (c >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<unsigned short>(c > 0x10FFFF ? 0xFFFD : c));
        }
    }
    result.assignInternal(units.data(), static_cast<unsigned int>(units.size()), 0);
    return result;
}

void vornAppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string vornToUtf8(const unsigned short* units, unsigned int n)
{
    std::string out;
    out.reserve(n);
    for (unsigned int i = 0; i < n; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        vornAppendUtf8(out, c);
    }
    return out;
}
