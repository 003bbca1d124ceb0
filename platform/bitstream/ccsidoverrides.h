// The Unicode code pages by CCSID, with the encoding form and byte order of
// each. The code-page converter (and through it the text buffers) and the
// data converter's pad and zoned characters both take a Unicode CCSID from
// here, so that text and the characters put around it always agree.
//
// A CCSID whose byte order is not fixed follows the message's byte order.
// The CCSIDs that name a byte-order-mark form (1204, 1205, 1236, 1237) are
// read and written without a mark in the message's byte order: a field of a
// message never starts with one.
#ifndef CCSIDOVERRIDES_H
#define CCSIDOVERRIDES_H

#include <cstdint>

struct UnicodeCodePage {
    enum Form { UTF8, UTF16, UTF32 };
    enum Order { MESSAGE_ORDER, BIG_ENDIAN_ONLY, LITTLE_ENDIAN_ONLY };

    int32_t ccsid;
    Form form;
    Order order;

    // The byte order in force for a message whose own order is big endian
    // (or not); UTF-8 has none and answers false.
    constexpr bool isBigEndian(bool messageBigEndian) const
    {
        return form != UTF8 && (order == BIG_ENDIAN_ONLY || (order == MESSAGE_ORDER && messageBigEndian));
    }
    // ICU's converter name for that byte order.
    constexpr const char* icuName(bool messageBigEndian) const
    {
        if (form == UTF8) return "UTF-8";
        bool big = isBigEndian(messageBigEndian);
        if (form == UTF16) return big ? "UTF-16BE" : "UTF-16LE";
        return big ? "UTF-32BE" : "UTF-32LE";
    }
};

inline constexpr UnicodeCodePage UNICODE_CODE_PAGES[] = {
    {1200, UnicodeCodePage::UTF16, UnicodeCodePage::MESSAGE_ORDER},
    {1201, UnicodeCodePage::UTF16, UnicodeCodePage::BIG_ENDIAN_ONLY},
    {1202, UnicodeCodePage::UTF16, UnicodeCodePage::LITTLE_ENDIAN_ONLY},
    {1203, UnicodeCodePage::UTF16, UnicodeCodePage::LITTLE_ENDIAN_ONLY},
    {1204, UnicodeCodePage::UTF16, UnicodeCodePage::MESSAGE_ORDER},
    {1205, UnicodeCodePage::UTF16, UnicodeCodePage::MESSAGE_ORDER},
    {13488, UnicodeCodePage::UTF16, UnicodeCodePage::MESSAGE_ORDER},
    {17584, UnicodeCodePage::UTF16, UnicodeCodePage::MESSAGE_ORDER},
    {1208, UnicodeCodePage::UTF8, UnicodeCodePage::MESSAGE_ORDER},
    {1209, UnicodeCodePage::UTF8, UnicodeCodePage::MESSAGE_ORDER},
    {1232, UnicodeCodePage::UTF32, UnicodeCodePage::MESSAGE_ORDER},
    {1233, UnicodeCodePage::UTF32, UnicodeCodePage::BIG_ENDIAN_ONLY},
    {1234, UnicodeCodePage::UTF32, UnicodeCodePage::LITTLE_ENDIAN_ONLY},
    {1235, UnicodeCodePage::UTF32, UnicodeCodePage::LITTLE_ENDIAN_ONLY},
    {1236, UnicodeCodePage::UTF32, UnicodeCodePage::MESSAGE_ORDER},
    {1237, UnicodeCodePage::UTF32, UnicodeCodePage::MESSAGE_ORDER},
};

// The entry of a Unicode CCSID; null for any other code page.
inline const UnicodeCodePage* findUnicodeCodePage(int32_t ccsid)
{
    for (const UnicodeCodePage& cp : UNICODE_CODE_PAGES)
        if (cp.ccsid == ccsid) return &cp;
    return nullptr;
}

#endif
