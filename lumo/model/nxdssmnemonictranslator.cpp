#include "nxdssmnemonictranslator.h"

#include "vornmessages.h"
#include "vornthrow.h"

#include <vector>

namespace {

const unsigned short kDefaults[NXD_SERVICE_STRING_CODES] = {':', '+', '.', '?', '\'', '!', '*', ':', '|', '^', '~', '&'};

enum Code {
    EDIFACT_CS = 0, EDIFACT_DS = 1, EDIFACT_DEC = 2, EDIFACT_ESC = 3, EDIFACT_TERM = 4,
    X12_TERM = 5, X12_DS = 6, X12_CS = 7,
    HL7_FS = 8, HL7_CS = 9, HL7_RS = 10, HL7_SCS = 11
};

// Copies units into codes; true when any of them differed.
bool take(unsigned short* current, const int* codes, const unsigned short* units, int n)
{
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        if (current[codes[i]] != units[i]) changed = true;
    }
    if (changed) {
        for (int i = 0; i < n; ++i) current[codes[i]] = units[i];
    }
    return changed;
}

// A separator must be a whole character: half of a character outside the
// basic plane would split the characters of the data around it, and could
// never be written.
bool anyHalfCharacter(const unsigned short* units, int n)
{
    for (int i = 0; i < n; ++i) {
        if (units[i] >= 0xD800 && units[i] <= 0xDFFF) return true;
    }
    return false;
}

}  // namespace

NXDSSMnemonicTranslator::NXDSSMnemonicTranslator(const VornNamedLogSource* owner) : VornOwnedLogSource(owner)
{
    reset();
}

void NXDSSMnemonicTranslator::reset()
{
    for (int i = 0; i < NXD_SERVICE_STRING_CODES; ++i) iCurrent[i] = kDefaults[i];
    iEdifactServiceString = false;
}

unsigned short NXDSSMnemonicTranslator::getCharacter(int code) const
{
    return code >= 0 && code < NXD_SERVICE_STRING_CODES ? iCurrent[code] : 0;
}

unsigned int NXDSSMnemonicTranslator::serviceStringLength(const _INTERPRET_EL_VALUE_TYPE& kind)
{
    switch (kind) {
    case INTERPRET_EDIFACT_SERVICE_STRING: return 6;
    case INTERPRET_X12_SERVICE_STRING: return 103;
    default: return 0;
    }
}

bool NXDSSMnemonicTranslator::updateServiceStringMap(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                                     const VornWstring& name)
{
    return updateServiceStringMap(kind, value, [&name] { return name; });
}

bool NXDSSMnemonicTranslator::updateServiceStringMap(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                                     const std::function<VornWstring()>& nameOf)
{
    static const char* const function = "NXDSSMnemonicTranslator::updateServiceStringMap";
    VornLog::FastDebugEntryItem(this, function, VornLog::isActive(VornLog::DebugEntry))
        << static_cast<int>(kind) << value << VornLog::FastItem::end;
    const unsigned short* u = value.c_str();
    const unsigned int n = value.length();
    bool changed = false;
    auto refuseHalves = [&](const unsigned short* units, int count) {
        if (anyHalfCharacter(units, count))
            VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_LEN_ERROR,
                       "Invalid Length associated with element", value, nameOf());
    };
    switch (kind) {
    case INTERPRET_EDIFACT_SERVICE_STRING:
        if (n >= serviceStringLength(kind)) {
            // Unit 4 is the reserved position and is not used.
            static const int codes[5] = {EDIFACT_CS, EDIFACT_DS, EDIFACT_DEC, EDIFACT_ESC, EDIFACT_TERM};
            const unsigned short units[5] = {u[0], u[1], u[2], u[3], u[5]};
            refuseHalves(units, 5);
            changed = take(iCurrent, codes, units, 5);
        }
        iEdifactServiceString = true;
        break;
    case INTERPRET_X12_SERVICE_STRING:
        if (n >= serviceStringLength(kind)) {
            static const int codes[3] = {X12_TERM, X12_DS, X12_CS};
            const unsigned short units[3] = {u[102], u[0], u[101]};
            refuseHalves(units, 3);
            changed = take(iCurrent, codes, units, 3);
        }
        break;
    case INTERPRET_EDIFACT_SYNTAX_LEVEL:
        if (!iEdifactServiceString && n >= 4 && u[0] != 0 && u[1] != 0 && u[2] != 0 && u[3] == 'B') {
            static const int codes[5] = {EDIFACT_CS, EDIFACT_DS, EDIFACT_DEC, EDIFACT_ESC, EDIFACT_TERM};
            static const unsigned short units[5] = {0x1F, 0x1D, 0x00, 0x00, 0x1C};
            take(iCurrent, codes, units, 5);
            changed = true;  // also when they already had these values
        }
        break;
    case INTERPRET_HL7_FIELD_SEPARATOR:
        if (n != 1)
            VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_HL7_FS_ERROR,
                       "Invalid length for HL7 field separator - must be exactly 1 character", value, nameOf());
        refuseHalves(u, 1);
        if (iCurrent[HL7_FS] != u[0]) {
            iCurrent[HL7_FS] = u[0];
            changed = true;
        }
        break;
    case INTERPRET_HL7_ENCODING_CHARACTERS:
        if (n < 2 || n > 4)
            VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_HL7_MSH_ERROR,
                       "Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters", value, nameOf());
        refuseHalves(u, 2);
        if (n == 4) refuseHalves(u + 3, 1);
        // Unit 2, the HL7 escape character, is not kept.
        if (iCurrent[HL7_CS] != u[0] || iCurrent[HL7_RS] != u[1] || (n == 4 && iCurrent[HL7_SCS] != u[3])) {
            iCurrent[HL7_CS] = u[0];
            iCurrent[HL7_RS] = u[1];
            if (n == 4) iCurrent[HL7_SCS] = u[3];
            changed = true;
        }
        break;
    default:
        break;
    }
    VornLog::FastDebugExitItem(this, function, VornLog::isActive(VornLog::DebugExit)) << changed
                                                                                       << VornLog::FastItem::end;
    return changed;
}

void NXDSSMnemonicTranslator::convertMarkupStringForServiceStrings(const MarkupString& in, MarkupString& out) const
{
    const VornWstring& text = in.getValue();
    const unsigned short* p = text.c_str();
    const unsigned int length = text.length();
    // The result is never longer than the placeholder form. It is put
    // together here and then written over out's text, whose buffer from an
    // earlier conversion of the same entry then serves again: every service
    // string of every message converts the whole table.
    unsigned short shortUnits[64];
    std::vector<unsigned short> longUnits;
    unsigned short* units = shortUnits;
    if (length > sizeof shortUnits / sizeof shortUnits[0]) {
        longUnits.resize(length);
        units = longUnits.data();
    }
    unsigned int n = 0;
    unsigned int i = 0;
    while (i < length) {
        if (i + 4 <= length && p[i] == 'X' && p[i + 1] == 'S' && p[i + 2] == 'S') {
            if (p[i + 3] < NXD_SERVICE_STRING_CODES) {
                units[n++] = iCurrent[p[i + 3]];
                i += 4;
            } else {
                // The code unit itself is then copied as ordinary text.
                for (int k = 0; k < 3; ++k) units[n++] = p[i++];
            }
            continue;
        }
        units[n++] = p[i++];
    }
    // Flags and index set through a copy that shares out's text, which
    // keeps its buffer (the copy is gone before the text is written).
    out = MarkupString(out.getValue(), in.containsHexValue() ? uint32_t{MarkupString::HEX_MNEMONICS} : 0u, -1);
    VornWstring& result = out.text();
    if (n == 0) {
        result.clear();
    } else {
        result.assignInternal(units, n, 0);
    }
}
