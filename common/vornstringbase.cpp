// Storage members of the narrow and byte strings. The narrow form is used to
// hand 8-bit texts to trace records; the other two forms only need release.
#include "vornwstring.h"

#include <cstring>
#include <new>

// Copies the text into a buffer of its own rather than sharing the other string's. iWord must be 0
// beforehand, because assignInternal reads it to learn what storage is already held.
template <class T, class Traits, class L, unsigned int N>
VornStringBase<T, Traits, L, N>::VornStringBase(const VornStringBase& other) : iWord(0)
{
    assignInternal(other.c_str(), other.length(), 0);
}

template <class T, class Traits, class L, unsigned int N>
VornStringBase<T, Traits, L, N>& VornStringBase<T, Traits, L, N>::operator=(const VornStringBase& other)
{
    if (this != &other) assignInternal(other.c_str(), other.length(), 0);
    return *this;
}

template <class T, class Traits, class L, unsigned int N>
VornStringBase<T, Traits, L, N>::~VornStringBase()
{
    if (iWord >= 2) unlinkFromBuffer(remoteBuffer());
    iWord = 0;
}

template <class T, class Traits, class L, unsigned int N>
void VornStringBase<T, Traits, L, N>::unlinkFromBuffer(VornRemoteBuffer* r)
{
    // The last holder frees the block. newBuffer made it as a char array with the header placed
    // inside, so the header is destroyed by hand and the array deleted as char.
    if (r->count.decrement() == 0) {
        r->~VornRemoteBuffer();
        delete[] reinterpret_cast<char*>(r);
    }
}

template <class T, class Traits, class L, unsigned int N>
unsigned int VornStringBase<T, Traits, L, N>::calculateCapacity(unsigned int n) const
{
    // Capacities grow from N by half, rounded down. With N = 37 the steps are 37, 55, 82, 123, so
    // a length of 60 gets 82.
    if (n == 0) return 0;
    unsigned int c = N;
    while (c < n) c = (c * 3) / 2;
    return c;
}

template <class T, class Traits, class L, unsigned int N>
typename VornStringBase<T, Traits, L, N>::VornRemoteBuffer* VornStringBase<T, Traits, L, N>::newBuffer(unsigned int n)
{
    unsigned int capacity = calculateCapacity(n);
    // One block holds the header, the capacity and one more element for the terminator. The text
    // is left unset for the caller to fill.
    char* block = new char[sizeof(VornRemoteBuffer) + (size_t(capacity) + 1) * sizeof(T)];
    return new (block) VornRemoteBuffer{VornThreadSafeCount(1), capacity, 0};
}

template <class T, class Traits, class L, unsigned int N>
void VornStringBase<T, Traits, L, N>::fillBuffer(T* dst, T c, int n, TerminatedType type)
{
    for (int i = 0; i < n; ++i) dst[i] = c;
    if (type == Terminated) dst[n < 0 ? 0 : n] = T();
}

template <class T, class Traits, class L, unsigned int N>
VornStringBase<T, Traits, L, N>& VornStringBase<T, Traits, L, N>::assignInternal(const T* src, unsigned int len, int fill)
{
    if (src == nullptr || len == 0) {
        // An empty text gives up the remote buffer but keeps a local one, marked by bit 0 of
        // iWord.
        if (iWord >= 2) unlinkFromBuffer(remoteBuffer());
        iWord &= 1;
        if (iWord == 1) {
            localBuffer()->length = 0;
            localBuffer()->data()[0] = T();
        }
        return *this;
    }

    VornRemoteBuffer* old = nullptr;
    T* target;
    if ((iWord & 1) && len <= localBuffer()->capacity) {
        localBuffer()->length = static_cast<L>(len);
        target = localBuffer()->data();
    } else {
        if (iWord < 2) {
            setRemoteBufferPointer(newBuffer(len));
        } else {
            VornRemoteBuffer* r = remoteBuffer();
            bool shared = r->count.value() > 1;
            bool tooSmall = len >= r->length && r->capacity < len;
            // A shorter text moves to a new buffer only if its step differs: from length 60 in
            // capacity 82, 58 stays, while 50 belongs to step 55 and moves.
            bool smallerStep = len < r->length && calculateCapacity(len) != r->capacity;
            if (shared || tooSmall || smallerStep) {
                old = r;
                // newBuffer runs before the pointer changes, so if it throws, the old text is
                // still in place.
                setRemoteBufferPointer(newBuffer(len));
            }
        }
        remoteBuffer()->length = len;
        target = remoteBuffer()->data();
    }

    if (fill) {
        fillBuffer(target, src[0], static_cast<int>(len), Terminated);
    } else {
        // The source may overlap a buffer that is being reused, which memcpy would not allow.
        std::memmove(target, src, size_t(len) * sizeof(T));
        target[len] = T();
    }

    // Released only now: the source may lie inside the old text.
    if (old) {
        unlinkFromBuffer(old);
    } else if ((iWord & 1) && iWord >= 2 && target == localBuffer()->data()) {
        // The text now lies in the local buffer, so the remote one still held is released and only
        // the local mark stays.
        unlinkFromBuffer(remoteBuffer());
        iWord = 1;
    }
    return *this;
}

// These lines emit the template bodies above for use by other source files.
template class VornStringBase<char, std::char_traits<char>, unsigned char, 37>;
template class VornStringBase<unsigned char, std::char_traits<unsigned char>, unsigned short, 128>;
template class VornStringBase<bool, std::char_traits<bool>, unsigned short, 128>;
