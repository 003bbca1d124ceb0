// A vector whose indexed reads are checked: an index at or past the size is
// reported as 0xC000157E, never read.
#ifndef DICTCHECKEDVECTOR_H
#define DICTCHECKEDVECTOR_H

#include <vector>

// The failure of every checked vector; size is the element count.
[[noreturn]] void checkedVectorError(unsigned int index, unsigned int size);

template <class T>
class CheckedVector : public std::vector<T> {
public:
    using std::vector<T>::vector;

    T& get(unsigned int i)
    {
        if (i >= this->size()) error(i);
        return (*this)[i];
    }
    const T& get(unsigned int i) const
    {
        if (i >= this->size()) error(i);
        return (*this)[i];
    }
    [[noreturn]] void error(unsigned int i) const { checkedVectorError(i, static_cast<unsigned int>(this->size())); }
};

#endif
