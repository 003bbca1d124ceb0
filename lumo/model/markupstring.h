// Markup after mnemonic conversion: the text plus whether it still holds
// hexadecimal mnemonics or service-string placeholders.
#ifndef MARKUPSTRING_H
#define MARKUPSTRING_H

#include "datacnv.h"  // EMessageStandard
#include "vornwstring.h"

#include <cstdint>

class MarkupString {
public:
    enum : uint32_t {
        HEX_MNEMONICS = 1,          // holds "<0x" digit digit ">" groups
        SERVICE_STRING_VALUES = 2   // holds "XSS" + code placeholders
    };

    MarkupString() : iFlags(0), iIndex(-1) {}
    MarkupString(const VornWstring& text, uint32_t flags, int32_t index) : iText(text), iFlags(flags), iIndex(index) {}

    const VornWstring& getValue() const { return iText; }
    int32_t getIndexIntoSSTable() const { return iIndex; }
    bool containsSSValue() const { return (iFlags & SERVICE_STRING_VALUES) != 0; }
    bool containsHexValue() const { return (iFlags & HEX_MNEMONICS) != 0; }
    uint32_t getFlags() const { return iFlags; }

    VornWstring& text() { return iText; }
    void addFlags(uint32_t flags) { iFlags |= flags; }
    void setIndexIntoSSTable(int32_t index) { iIndex = index; }

    // Ordered by text alone: equal texts are one key whatever flags and index say.
    bool operator<(const MarkupString& other) const { return iText.compare(other.iText) < 0; }

private:
    VornWstring iText;
    uint32_t iFlags;
    int32_t iIndex;
};

#endif
