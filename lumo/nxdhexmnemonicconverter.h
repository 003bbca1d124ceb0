// Turns markup that holds hexadecimal mnemonics ("<0x" two digits ">", one
// byte each) into the bytes it stands for in the bitstream; the characters
// around them are written in the message's code page.
#ifndef NXDHEXMNEMONICCONVERTER_H
#define NXDHEXMNEMONICCONVERTER_H

#include "markupstring.h"
#include "vornlog.h"

#include <cstdint>

class CPUnicodeConverter;

class NXDHexMnemonicConverter : public VornOwnedLogSource {
public:
    // The code-page converter is borrowed and must outlive this converter.
    NXDHexMnemonicConverter(const VornNamedLogSource* owner, CPUnicodeConverter* converter);

    // Writes the markup's bytes to out, which has room for at least text
    // length x the code page's maximum bytes per character; returns the count.
    int32_t convertMarkupStringToHex(const VornWstring& text, unsigned char* out) const;
    // Bytes the markup takes: a hexadecimal mnemonic one, any other unit
    // bytesPerChar.
    int32_t calculateMarkupLength(const MarkupString& markup, int32_t bytesPerChar) const;

private:
    int32_t convertRun(const unsigned short* units, unsigned int count, unsigned char* out) const;
    CPUnicodeConverter* iConverter;
};

#endif
