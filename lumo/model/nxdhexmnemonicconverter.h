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

    // Writes the markup's bytes to out, which has room for at least
    // getMaxMarkupBytes(text); returns the count.
    int32_t convertMarkupStringToHex(const VornWstring& text, unsigned char* out) const;
    // The room convertMarkupStringToHex needs for text: one byte per
    // hexadecimal mnemonic and, for each run of other units, the code page's
    // most for a string of that length (in a stateful code page a run of
    // double-byte characters also takes a shift-out and a shift-in byte).
    int64_t getMaxMarkupBytes(const VornWstring& text) const;
    // Bytes the markup takes: a hexadecimal mnemonic one, any other unit
    // bytesPerChar. In a stateful code page the other units count the bytes
    // they really take, shift bytes included (bytesPerChar each where the
    // code page cannot represent them).
    int32_t calculateMarkupLength(const MarkupString& markup, int32_t bytesPerChar) const;

private:
    // Bytes count units of ordinary text take in a stateful code page; -1
    // when the code page cannot represent them.
    int64_t statefulRunLength(const unsigned short* units, unsigned int count) const;
    int32_t convertRun(const unsigned short* units, unsigned int count, unsigned char* out) const;
    CPUnicodeConverter* iConverter;
};

#endif
