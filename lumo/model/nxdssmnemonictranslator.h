// The service characters of EDIFACT, X12 and HL7 messages: the twelve
// characters in force, read from a message's service string, and markup
// whose service-string placeholders are turned into those characters.
#ifndef NXDSSMNEMONICTRANSLATOR_H
#define NXDSSMNEMONICTRANSLATOR_H

#include "lumodictdefs.h"
#include "nxdmnemonicconverter.h"  // NXD_SERVICE_STRING_CODES
#include "vornlog.h"

#include <functional>

class NXDSSMnemonicTranslator : public VornOwnedLogSource {
public:
    // Defaults in force (':', '+', '.', '?', ''', '!', '*', ':', '|', '^',
    // '~', '&' for codes 0 to 11), no EDIFACT service string read yet.
    explicit NXDSSMnemonicTranslator(const VornNamedLogSource* owner);

    // Reads a service-string value of the given interpret-element-value kind
    // (1 EDIFACT, 2 X12, 4 EDIFACT syntax level, 5 HL7 field separator,
    // 6 HL7 encoding characters; others do nothing). True when a character
    // in force changed. name is the element's trace name for error texts.
    // Throws 0xC00015E1 / 0xC00015E2 for HL7 values of a bad length, leaving
    // the characters as they were.
    bool updateServiceStringMap(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                const VornWstring& name);
    // The same, the name made by nameOf only for an error text: most values
    // are fine, and a name is text to put together.
    bool updateServiceStringMap(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                const std::function<VornWstring()>& nameOf);
    // out = in with every placeholder ("XSS" + code 0..11) replaced by the
    // character in force; out keeps in's hexadecimal flag, has no
    // placeholder flag and index -1.
    void convertMarkupStringForServiceStrings(const MarkupString& in, MarkupString& out) const;
    // The units a service string of the kind holds the characters it sets
    // in: 6 for an EDIFACT one (UNA), 103 for an X12 one (ISA); 0 for the
    // other kinds, whose lengths updateServiceStringMap checks itself. A
    // shorter value sets none of its characters.
    static unsigned int serviceStringLength(const _INTERPRET_EL_VALUE_TYPE& kind);

    // Back to the defaults with no EDIFACT service string read: the state in
    // which each message starts.
    void reset();
    // The character in force for a code (0..11); 0 for any other code.
    unsigned short getCharacter(int code) const;
    bool hasEdifactServiceString() const { return iEdifactServiceString; }

private:
    unsigned short iCurrent[NXD_SERVICE_STRING_CODES];
    bool iEdifactServiceString;
};

#endif
