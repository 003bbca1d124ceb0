// Turns the markup texts of a Lumo dictionary (with <CR>-style, Unicode,
// hexadecimal and service-string mnemonics) into MarkupString values.
#ifndef NXDMNEMONICCONVERTER_H
#define NXDMNEMONICCONVERTER_H

#include "markupstring.h"

#include <map>

// Service-string codes carried by placeholders, and how many there are.
enum { NXD_SERVICE_STRING_CODES = 12 };

class NXDMnemonicConverter {
public:
    NXDMnemonicConverter();
    ~NXDMnemonicConverter();
    NXDMnemonicConverter(const NXDMnemonicConverter&) = delete;
    NXDMnemonicConverter& operator=(const NXDMnemonicConverter&) = delete;

    // Appends the conversion of text to out's text and ors in its flags.
    void mapMnemonicsToStringRep(const VornWstring& text, MarkupString& out, const EMessageStandard& standard);
    // Placeholders of codes 0 to 11 replaced by the default service characters.
    void convertMarkupStringForServiceStrings(const MarkupString& in, MarkupString& out) const;

    bool accumulateMnemonic(unsigned int& position, const VornWstring& text, VornWstring& mnemonic);
    bool isMnemonicHexadecimal(VornWstring& mnemonic, const EMessageStandard& standard) const;
    bool convertServiceStringMnemonic(const VornWstring& mnemonic, VornWstring& placeholder) const;
    bool getMnemonicValue(const VornWstring& mnemonic, unsigned short& value, const EMessageStandard& standard) const;
    uint32_t convertUnicodeMnemonic(const VornWstring& mnemonic) const;

private:
    struct Less {
        bool operator()(const VornWstring& a, const VornWstring& b) const { return a.compare(b) < 0; }
    };
    void initialisemMnemonicMap();

    std::map<VornWstring, unsigned short, Less>* iControlMnemonics;
    std::map<VornWstring, VornWstring, Less>* iServiceStringMnemonics;
    VornWstring* iDefaultServiceCharacters;  // NXD_SERVICE_STRING_CODES entries
};

#endif
