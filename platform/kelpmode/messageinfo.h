// The properties of one message as the host hands them to a worker.
#ifndef MESSAGEINFO_H
#define MESSAGEINFO_H

#include "vornwstring.h"

#include <cstdint>
#include <utility>
#include <vector>

class MessageInfo {
public:
    // What getPropertyAsInteger gives for a property that is absent (or
    // whose text is not a decimal integer).
    static constexpr int64_t ABSENT = INT64_MIN;

    MessageInfo();
    ~MessageInfo();

    // Sets (or replaces) a property; an integer is kept as its decimal text.
    void setProperty(const VornWstring& key, const VornWstring& text);
    void setProperty(const VornWstring& key, int64_t value);

    int64_t getPropertyAsInteger(const VornWstring& key) const;
    int64_t getPropertyAsInteger(const unsigned short* key) const;
    // The text of a property; empty when it is absent.
    VornWstring getProperty(const VornWstring& key) const;
    VornWstring getProperty(const unsigned short* key) const;

private:
    const VornWstring* find(const unsigned short* key, unsigned int length) const;

    std::vector<std::pair<VornWstring, VornWstring>> iProperties;
};

#endif
