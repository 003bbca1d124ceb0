// The string class of the whole system: UTF-16 code units in a reference
// counted, copy-on-write buffer behind one pointer-sized tagged word.
//
// Word 0 is the empty string (no storage), word 1 means the text lives in the
// local buffer that a VornBufferedWstring<N> carries behind the word, any
// other value is the address of a shared remote buffer, with bit 0 set when
// the object also owns a local buffer whose text is currently held remotely.
//
// The plain accessors (length, c_str, the empty constructor and the
// destructor's test for a shared buffer) are inline: every parse asks them
// several times per character run. The other members used on every hot path
// (find, compare, the capacity rule, unsharing and release) are compiled into
// every binary from common/vornwstring.cpp; the rest (assignment, append,
// replace, ...) belong to the core library.
#ifndef VORNWSTRING_H
#define VORNWSTRING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Signed counter shared between threads: decremented by compare-and-swap
// (carried), incremented atomically (core library).
class VornThreadSafeCount {
public:
    explicit VornThreadSafeCount(long v = 0) : iCount(v) {}
    long increment();
    long decrement();
    long value() const { return __atomic_load_n(&iCount, __ATOMIC_ACQUIRE); }
private:
    long iCount;  // 64 bits in this build
};
static_assert(sizeof(VornThreadSafeCount) == 8, "count is pointer sized");

class VornWstring {
public:
    enum TerminatedType { NotTerminated = 0, Terminated = 1 };
    static constexpr unsigned int npos = 0xFFFFFFFFu;

    struct VornRemoteBuffer {
        VornThreadSafeCount count;
        unsigned int capacity;
        unsigned int length;
        unsigned short* data() { return reinterpret_cast<unsigned short*>(this + 1); }
        const unsigned short* data() const { return reinterpret_cast<const unsigned short*>(this + 1); }
    };
    struct VornLocalBuffer {
        unsigned char capacity;
        unsigned char length;
        unsigned short* data() { return reinterpret_cast<unsigned short*>(this + 1); }
        const unsigned short* data() const { return reinterpret_cast<const unsigned short*>(this + 1); }
    };

    VornWstring() : iWord(0) {}
    ~VornWstring()
    {
        if (iWord >= 2) unlinkFromBuffer(remoteBuffer());
        iWord = 0;
    }
    unsigned int length() const
    {
        if (iWord == 0) return 0;
        if (iWord == 1) return localBuffer()->length;
        return remoteBuffer()->length;
    }
    const unsigned short* c_str() const
    {
        // The empty string has no storage; it reads as one shared 0 unit
        // (reading the word itself as a unit would break the aliasing rules).
        static const unsigned short empty[1] = {0};
        if (iWord == 0) return empty;
        if (iWord == 1) return localBuffer()->data();
        return remoteBuffer()->data();
    }

    // carried
    unsigned short& at(unsigned int i);
    unsigned int find(unsigned short u, unsigned int pos = 0) const;
    unsigned int find(const unsigned short* units, unsigned int pos, unsigned int n) const;
    int compare(const VornWstring& other) const;
    int compare(unsigned int pos, unsigned int n, const VornWstring& other) const;
    bool equals(const VornWstring& other) const;
    static unsigned int stringLength(const unsigned short* p);
    static unsigned int stringLength(const unsigned short* p, unsigned int max);
    static int compareElements(const unsigned short* a, const unsigned short* b, unsigned int n);
    static int compareElements(const unsigned short* a, const unsigned short* b, unsigned int na, unsigned int nb);
    unsigned int calculateCapacity(unsigned int n) const;
    void copyToNewBuffer();
    static void copyBuffer(unsigned short* dst, const unsigned short* src, unsigned int n, TerminatedType type);
    static void unlinkFromBuffer(VornRemoteBuffer* buffer);
    VornRemoteBuffer* remoteBuffer() const { return reinterpret_cast<VornRemoteBuffer*>(iWord & ~uintptr_t(1)); }
    // The local buffer follows the word in a buffered string; only read when
    // the word says one exists (the address is formed as an integer because a
    // plain string has no storage there).
    VornLocalBuffer* localBuffer() const {
        return reinterpret_cast<VornLocalBuffer*>(reinterpret_cast<uintptr_t>(this) + sizeof(uintptr_t));
    }
    bool usingLocalBuffer() const { return iWord == 1; }
    // carried by the XML plug-in
    VornWstring(const unsigned short* text);
    VornWstring(const VornWstring& other);
    VornWstring& append(const VornWstring& other);
    unsigned int find_first_of(const unsigned short* set, unsigned int pos, unsigned int n) const;
    unsigned int rfind(const unsigned short* text, unsigned int pos, unsigned int n) const;
    static int stringContains(unsigned short unit, const unsigned short* set, unsigned int n);

    VornWstring& operator=(const VornWstring& other) { return assign(other); }

    // core library
    VornWstring& assign(const VornWstring& other);
    VornWstring& assignInternal(const unsigned short* src, unsigned int n, int fill);
    VornWstring& appendInternal(const unsigned short* src, unsigned int n, int fill);
    VornWstring& replaceInternal(unsigned int pos, unsigned int count, const unsigned short* src, unsigned int n, int fill);
    VornWstring& eraseInternal(unsigned int pos, unsigned int count);
    VornWstring& insertInternal(unsigned int pos, const unsigned short* src, unsigned int n, int fill);
    void reserve(unsigned int n);
    VornWstring substr(unsigned int pos, unsigned int count = npos) const;
    void clear();
    unsigned int copy(unsigned short* dst, unsigned int n, unsigned int pos = 0) const;

    // Storage form, for tests and diagnostics: the raw tagged word.
    uintptr_t word() const { return iWord; }

protected:
    // Used by VornBufferedWstring: starts in its local buffer.
    struct LocalTag {};
    explicit VornWstring(LocalTag) : iWord(1) {}
    bool ownsLocalBuffer() const { return (iWord & 1) != 0; }

private:
    friend struct VornWstringStorage;
    uintptr_t iWord;
};
static_assert(sizeof(VornWstring) == sizeof(void*), "one tagged word");
static_assert(sizeof(VornWstring::VornRemoteBuffer) == 16, "64-bit remote buffer header");
static_assert(offsetof(VornWstring::VornRemoteBuffer, capacity) == 8, "capacity after the count");
static_assert(offsetof(VornWstring::VornRemoteBuffer, length) == 12, "length after the capacity");
static_assert(sizeof(VornWstring::VornLocalBuffer) == 2, "local buffer header is two bytes");

bool operator==(const VornWstring& a, const VornWstring& b);
bool operator==(const VornWstring& s, const unsigned short* p);
inline bool operator!=(const VornWstring& a, const VornWstring& b) { return !(a == b); }
VornWstring operator+(const VornWstring& a, const VornWstring& b);

// A string with room for N units inside the object: short texts need no heap.
template <unsigned int N>
class VornBufferedWstring : public VornWstring {
    static_assert(N > 0 && N <= 255, "local capacity is an 8-bit field");
public:
    VornBufferedWstring() : VornWstring(LocalTag()) { initLocal(); }
    VornBufferedWstring(const VornWstring& s) : VornWstring(LocalTag()) {
        initLocal();
        // Should assign throw, unwinding releases the base string.
        assign(s);
    }
    VornBufferedWstring(const VornBufferedWstring& s) : VornBufferedWstring(static_cast<const VornWstring&>(s)) {}
    VornBufferedWstring& operator=(const unsigned short* text) {
        assignInternal(text, stringLength(text), 0);
        return *this;
    }
    VornBufferedWstring& operator=(const VornBufferedWstring& other) {
        assign(other);
        return *this;
    }
    VornBufferedWstring& operator=(const VornWstring& other) {
        assign(other);
        return *this;
    }
    // The first text of a string just built: its local buffer is empty and
    // no one has seen it, so the units cannot lie in it and are copied whole,
    // without an overlap test. False (the string unchanged) when
    // src is null, n is 0 or more than fits; the caller then assigns.
    bool setFirstLocal(const unsigned short* src, unsigned int n) {
        if (!usingLocalBuffer() || src == nullptr || n == 0 || n > N) return false;
        copyShort(iUnits, src, n);
        iUnits[n] = 0;
        iLocal.length = static_cast<unsigned char>(n);
        return true;
    }

private:
    // n (1 or more) units. Most texts are a few units: up to 16 are copied
    // in two overlapping moves of one width, since the string instruction a
    // copy of variable length becomes costs more to start than such a copy.
    static void copyShort(unsigned short* dst, const unsigned short* src, unsigned int n) {
        char* d = reinterpret_cast<char*>(dst);
        const char* s = reinterpret_cast<const char*>(src);
        const size_t bytes = n * sizeof(unsigned short);
        if (bytes > 32) {
            std::memcpy(d, s, bytes);
        } else if (bytes >= 16) {
            std::memcpy(d, s, 16);
            std::memcpy(d + bytes - 16, s + bytes - 16, 16);
        } else if (bytes >= 8) {
            std::memcpy(d, s, 8);
            std::memcpy(d + bytes - 8, s + bytes - 8, 8);
        } else if (bytes >= 4) {
            std::memcpy(d, s, 4);
            std::memcpy(d + bytes - 4, s + bytes - 4, 4);
        } else {
            std::memcpy(d, s, 2);
        }
    }
    void initLocal() {
        iLocal.capacity = static_cast<unsigned char>(N);
        iLocal.length = 0;
        iUnits[0] = 0;
    }
    VornLocalBuffer iLocal;
    unsigned short iUnits[N + 1];
};
static_assert(sizeof(VornBufferedWstring<16>) == 8 + 2 + 17 * 2 + 4, "64-bit layout of the 16-unit buffered string");

// Narrow (8-bit) and byte strings with the same storage scheme. L is the type
// of the local buffer's fields, N the first step of the capacity rule.
template <class T, class Traits, class L, unsigned int N>
class VornStringBase {
public:
    enum TerminatedType { NotTerminated = 0, Terminated = 1 };
    struct VornRemoteBuffer {
        VornThreadSafeCount count;
        unsigned int capacity;
        unsigned int length;
        T* data() { return reinterpret_cast<T*>(this + 1); }
        const T* data() const { return reinterpret_cast<const T*>(this + 1); }
    };
    struct VornLocalBuffer {
        L capacity;
        L length;
        T* data() { return reinterpret_cast<T*>(this + 1); }
    };

    VornStringBase() : iWord(0) {}
    VornStringBase(const T* text, unsigned int len) : iWord(0) { assignInternal(text, len, 0); }
    VornStringBase(const VornStringBase& other);
    VornStringBase& operator=(const VornStringBase& other);
    ~VornStringBase();

    VornStringBase& assignInternal(const T* src, unsigned int len, int fill);
    VornRemoteBuffer* newBuffer(unsigned int n);
    unsigned int calculateCapacity(unsigned int n) const;
    static void fillBuffer(T* dst, T c, int n, TerminatedType type);
    void setRemoteBufferPointer(VornRemoteBuffer* r) { iWord = reinterpret_cast<uintptr_t>(r) | (iWord & 1); }
    VornRemoteBuffer* remoteBuffer() const { return reinterpret_cast<VornRemoteBuffer*>(iWord & ~uintptr_t(1)); }
    static void unlinkFromBuffer(VornRemoteBuffer* r);
    VornLocalBuffer* localBuffer() const {
        return reinterpret_cast<VornLocalBuffer*>(reinterpret_cast<uintptr_t>(this) + sizeof(uintptr_t));
    }

    unsigned int length() const { return iWord == 0 ? 0 : iWord == 1 ? localBuffer()->length : remoteBuffer()->length; }
    const T* c_str() const {
        static const T empty[1] = {};
        return iWord == 0 ? empty : iWord == 1 ? localBuffer()->data() : remoteBuffer()->data();
    }
    uintptr_t word() const { return iWord; }

private:
    uintptr_t iWord;
};

typedef VornStringBase<char, std::char_traits<char>, unsigned char, 37> VornNarrowString;
static_assert(sizeof(VornNarrowString) == sizeof(void*), "one tagged word");
static_assert(sizeof(VornNarrowString::VornRemoteBuffer) == 16, "same remote header as the wide string");
typedef VornStringBase<unsigned char, std::char_traits<unsigned char>, unsigned short, 128> VornByteString;
typedef VornStringBase<bool, std::char_traits<bool>, unsigned short, 128> VornBoolString;

// Wide (UTF-32) literals to strings: every constant text of the plug-ins is
// built this way at load time.
VornWstring convertString(const wchar_t* text);
unsigned short convertChar(wchar_t c);
class VornWstringConvertor {
public:
    static VornWstring toVornWstring(const wchar_t* text);
};

// Appends one code point (at most 0x10FFFF) in UTF-8.
void vornAppendUtf8(std::string& out, uint32_t codePoint);
// UTF-8 rendering of a string, for records and test output; a lone
// surrogate becomes U+FFFD.
std::string vornToUtf8(const unsigned short* units, unsigned int n);
inline std::string vornToUtf8(const VornWstring& s) { return vornToUtf8(s.c_str(), s.length()); }

#endif
