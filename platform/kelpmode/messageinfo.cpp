/*
 * Keeps a message's properties as pairs of key and text, searched from the front. Integers are
 * stored as decimal text and parsed again on each read, so a number set as text reads the same
 * way. The getters share find, and the integer ones pass its result on to parseInteger.
 */
#include "messageinfo.h"

#include <string>

MessageInfo::MessageInfo() {}

MessageInfo::~MessageInfo() {}

void MessageInfo::setProperty(const VornWstring& key, const VornWstring& text)
{
    for (auto& property : iProperties) {
        // Replacing in place keeps one entry per key, so the first match in find is the current
        // one.
        if (property.first == key) {
            property.second = text;
            return;
        }
    }
    iProperties.emplace_back(key, text);
}

void MessageInfo::setProperty(const VornWstring& key, int64_t value)
{
    std::string digits = std::to_string(value);
    std::vector<unsigned short> units(digits.begin(), digits.end());
    VornWstring text;
    text.assignInternal(units.data(), static_cast<unsigned int>(units.size()), 0);
    setProperty(key, text);
}

const VornWstring* MessageInfo::find(const unsigned short* key, unsigned int length) const
{
    for (const auto& property : iProperties) {
        // Lengths are compared first, so compareElements sees only keys of equal length. The
        // pointer returned leads into the vector and may dangle once a property is added.
        if (property.first.length() == length &&
            VornWstring::compareElements(property.first.c_str(), key, length) == 0)
            return &property.second;
    }
    return nullptr;
}

// [sign] digits, within 64 bits; anything else reads as absent.
static int64_t parseInteger(const VornWstring* text)
{
    if (!text || text->length() == 0) return MessageInfo::ABSENT;
    const unsigned short* p = text->c_str();
    unsigned int n = text->length(), i = 0;
    bool negative = false;
    if (p[0] == '-' || p[0] == '+') {
        negative = p[0] == '-';
        i = 1;
    }
    if (i == n) return MessageInfo::ABSENT;
    // Accumulate as a negative number so that the smallest value fits.
    int64_t value = 0;
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return MessageInfo::ABSENT;
        int digit = p[i] - '0';
        // The division drops the fraction, so the limit depends on the digit. At
        // -922337203685477580 a digit of 8 still fits and gives the smallest value; a 9 is
        // refused.
        if (value < (INT64_MIN + digit) / 10) return MessageInfo::ABSENT;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // Without a minus sign this would be 9223372036854775808, one more than 64 bits hold, and
    // negating it would overflow.
    if (value == INT64_MIN) return MessageInfo::ABSENT;
    return -value;
}

int64_t MessageInfo::getPropertyAsInteger(const VornWstring& key) const
{
    return parseInteger(find(key.c_str(), key.length()));
}

int64_t MessageInfo::getPropertyAsInteger(const unsigned short* key) const
{
    if (!key) return ABSENT;
    return parseInteger(find(key, VornWstring::stringLength(key)));
}

VornWstring MessageInfo::getProperty(const VornWstring& key) const
{
    const VornWstring* text = find(key.c_str(), key.length());
    // An absent property and one set to empty text look the same to the caller.
    return text ? *text : VornWstring();
}

VornWstring MessageInfo::getProperty(const unsigned short* key) const
{
    if (!key) return VornWstring();
    const VornWstring* text = find(key, VornWstring::stringLength(key));
    return text ? *text : VornWstring();
}
