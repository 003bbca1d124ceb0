// One message's scanning objects over given text or bytes, wired the way the
// parser wires them: code page, reader, hexadecimal converter, terminating
// markup matcher and scanner.
#ifndef SCANFIXTURE_H
#define SCANFIXTURE_H

#include "bitstreambuffer.h"
#include "cpunicodeconverter.h"
#include "markupstring.h"
#include "nxdhexmnemonicconverter.h"
#include "nxdscanner.h"
#include "nxdterminatingmarkupmatcher.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "wtext.h"

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

class ScanInput final : public BitstreamBuffer {
public:
    // Exactly the bytes given, so that a read past them is an overflow the
    // sanitizer reports.
    explicit ScanInput(Bytes bytes) : iBytes(std::move(bytes)) { iBytes.shrink_to_fit(); }
    const void* getData(int32_t offset) const override
    {
        return offset >= 0 && offset < getLength() ? iBytes.data() + offset : nullptr;
    }
    const void* getData(int32_t* available, int32_t offset) const override
    {
        const void* p = getData(offset);
        if (p) *available = getLength() - offset;
        return p;
    }
    int32_t getLength() const override { return static_cast<int32_t>(iBytes.size()); }

private:
    Bytes iBytes;
};

// The bytes of a text in a code page.
inline Bytes encode(const CPUnicodeConverter& codePage, const VornWstring& text)
{
    Bytes out(text.length() * 4 + 16);
    const int32_t n = codePage.fromUnicodeToLocal(reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()),
                                                  text.c_str(), static_cast<int32_t>(text.length()));
    out.resize(static_cast<size_t>(n));
    return out;
}

inline MarkupString textMarkup(const wchar_t* text) { return MarkupString(W(text), 0, -1); }
inline MarkupString hexMarkup(const wchar_t* text) { return MarkupString(W(text), MarkupString::HEX_MNEMONICS, -1); }

struct Scan {
    Scan(int32_t ccsid, const wchar_t* text) : Scan(ccsid, Bytes(), text) {}
    Scan(int32_t ccsid, Bytes bytes, const wchar_t* text = nullptr)
        : codePage(ccsid, CPUnicodeConverter::BIG_ENDIAN_ORDER),
          input(text ? encode(codePage, W(text)) : std::move(bytes)),
          reader(&input, ccsid, CPUnicodeConverter::BIG_ENDIAN_ORDER, &codePage), hex(nullptr, &codePage),
          matcher(nullptr, &reader, &hex), scanner(nullptr, &reader, &matcher, &hex)
    {
    }
    // Adds markup at a level, raising the matcher's level the way a parse
    // item does.
    void add(int32_t level, const MarkupString& m, _MARKUP_MEANING meaning)
    {
        matcher.setCurrentLevel(level);
        matcher.addTerminatingMarkup(m, meaning);
    }
    // The byte length of the first n characters of a text in this code page.
    int32_t bytesOf(const wchar_t* text, unsigned int n) const
    {
        return static_cast<int32_t>(encode(codePage, W(text).substr(0, n)).size());
    }

    CPUnicodeConverter codePage;
    ScanInput input;
    SpawnableTextBufferReader reader;
    NXDHexMnemonicConverter hex;
    NXDTerminatingMarkupMatcher matcher;
    NXDScanner scanner;
};

// The message number and inserts of the exception a call throws; number 0
// when it throws none.
struct Failure {
    uint32_t number = 0;
    std::vector<std::string> inserts;
};
template <class F>
Failure failureOf(F&& call)
{
    Failure f;
    try {
        call();
    } catch (const VornException& e) {
        f.number = e.messageNumber();
        f.inserts = e.insertTexts();
    }
    return f;
}

inline std::string bytesText(const PWFData& value)
{
    const unsigned char* p = value.getBinaryValue();
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(value.getDataLength())) : std::string();
}
inline std::string bytesText(const Bytes& b) { return std::string(b.begin(), b.end()); }

#endif
