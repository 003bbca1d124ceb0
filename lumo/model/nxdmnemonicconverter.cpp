/*
 * Converts dictionary markup text in one pass from left to right: plain units are copied, and a
 * stretch from '<' to the next '>' is cut out by accumulateMnemonic and tried as hexadecimal, then
 * service string, then Unicode or control character. A hexadecimal mnemonic stays in the output as
 * text, a service string becomes a four-unit placeholder, and the last group becomes a single
 * unit; what fits none of them ends in a VornParserException. convertMarkupStringForServiceStrings
 * is a separate later step that swaps placeholders for default characters. The lookup tables are
 * filled during construction and only read afterwards.
 */
#include "nxdmnemonicconverter.h"

#include "hexdigit.h"
#include "vornmessages.h"
#include "vornthrow.h"

namespace {

const char* const kSourceFile = "rur/pwf/nxd/nxdmnemonicconverter";
const char* const kThrowFunction = "NXDMnemonicConverter::MapMnemonicsToStringRep";

struct ControlMnemonic {
    const wchar_t* name;
    unsigned short unit;
};
// A raw '<' opens a mnemonic, so literal angle brackets have to be written as <LT> and <GT>. Their
// units go straight to the output and are not scanned again: "<LT>CR<GT>" yields the text "<CR>",
// not a carriage return.
const ControlMnemonic kControlMnemonics[] = {
    {L"<LT>", 0x3C},  {L"<GT>", 0x3E},  {L"<NUL>", 0x00}, {L"<SOH>", 0x01}, {L"<STX>", 0x02},
    {L"<ETX>", 0x03}, {L"<EOT>", 0x04}, {L"<ENQ>", 0x05}, {L"<ACK>", 0x06}, {L"<BEL>", 0x07},
    {L"<BS>", 0x08},  {L"<HT>", 0x09},  {L"<LF>", 0x0A},  {L"<VT>", 0x0B},  {L"<FF>", 0x0C},
    {L"<CR>", 0x0D},  {L"<SO>", 0x0E},  {L"<SI>", 0x0F},  {L"<DLE>", 0x10}, {L"<DC1>", 0x11},
    {L"<DC2>", 0x12}, {L"<DC3>", 0x13}, {L"<DC4>", 0x14}, {L"<NAK>", 0x15}, {L"<SYN>", 0x16},
    {L"<ETB>", 0x17}, {L"<CAN>", 0x18}, {L"<EM>", 0x19},  {L"<SUB>", 0x1A}, {L"<ESC>", 0x1B},
    {L"<FS>", 0x1C},  {L"<GS>", 0x1D},  {L"<RS>", 0x1E},  {L"<US>", 0x1F},  {L"<SP>", 0x20},
};

struct ServiceMnemonic {
    const wchar_t* name;
    unsigned short code;
};
// The code is an index into kDefaultServiceCharacters, so it must stay below
// NXD_SERVICE_STRING_CODES and match the order there. Names may share a code: <EDIFACT_DS> and
// <EDIFACT_TAGDATA_SEP> both carry 1 and so both default to '+'.
const ServiceMnemonic kServiceMnemonics[] = {
    {L"<EDIFACT_CS>", 0},          {L"<EDIFACT_DS>", 1},        {L"<EDIFACT_TAGDATA_SEP>", 1},
    {L"<EDIFACT_DEC_NOTATION>", 2}, {L"<EDIFACT_ESC_CHAR>", 3}, {L"<EDIFACT_GROUP_TERM>", 4},
    {L"<X12_GROUP_TERM>", 5},      {L"<X12_DS>", 6},            {L"<X12_CS>", 7},
    {L"<HL7_FS>", 8},              {L"<HL7_CS>", 9},            {L"<HL7_RS>", 10},
    {L"<HL7_SCS>", 11},
};

const wchar_t kDefaultServiceCharacters[NXD_SERVICE_STRING_CODES] = {
    L':', L'+', L'.', L'?', L'\'', L'!', L'*', L':', L'|', L'^', L'~', L'&'};

bool allHexDigits(const unsigned short* p, unsigned int from, unsigned int to)
{
    for (unsigned int i = from; i < to; ++i)
        if (hexDigitValue(p[i]) < 0) return false;
    return true;
}

bool startsWith(const VornWstring& s, wchar_t a, wchar_t b, wchar_t c)
{
    const unsigned short* p = s.c_str();
    return s.length() >= 3 && p[0] == a && p[1] == b && p[2] == c;
}

// Under messaging standard 5 a Unicode mnemonic stands for one byte: one that
// isMnemonicHexadecimal did not take has no byte form and must not become a
// character instead.
bool isByteUnicodeForm(const VornWstring& mnemonic, const EMessageStandard& standard)
{
    return standard == 5 && (startsWith(mnemonic, '<', 'u', '+') || startsWith(mnemonic, '<', 'U', '+'));
}

// Writes the entry item on construction and the exit item on destruction, so an early return or a
// throw is traced too. The name is kept as a pointer and has to outlive the scope, as string
// literals do.
class TraceScope {
public:
    explicit TraceScope(const char* function) : iFunction(function)
    {
        VornLog::FastEntryItem(iFunction, VornLog::isTraceActive()) << VornLog::FastItem::end;
    }
    ~TraceScope() { VornLog::FastExitItem(iFunction, VornLog::isTraceActive()) << VornLog::FastItem::end; }

private:
    const char* iFunction;
};

}  // namespace

NXDMnemonicConverter::NXDMnemonicConverter()
    : iControlMnemonics(new std::map<VornWstring, unsigned short, Less>()),
      iServiceStringMnemonics(new std::map<VornWstring, VornWstring, Less>()),
      iDefaultServiceCharacters(new VornWstring[NXD_SERVICE_STRING_CODES])
{
    initialisemMnemonicMap();
}

NXDMnemonicConverter::~NXDMnemonicConverter()
{
    delete[] iDefaultServiceCharacters;
    delete iServiceStringMnemonics;
    delete iControlMnemonics;
}

void NXDMnemonicConverter::initialisemMnemonicMap()
{
    TraceScope trace("NXDMnemonicConverter::initialisemMnemonicMap");
    for (const ControlMnemonic& m : kControlMnemonics) (*iControlMnemonics)[convertString(m.name)] = m.unit;
    for (const ServiceMnemonic& m : kServiceMnemonics) {
        VornWstring placeholder = convertString(L"XSS");
        // The code is appended as a raw unit, not as a digit: <HL7_FS> maps to 'X', 'S', 'S' and a
        // unit of value 8.
        placeholder.appendInternal(&m.code, 1, 0);
        (*iServiceStringMnemonics)[convertString(m.name)] = placeholder;
    }
    for (int code = 0; code < NXD_SERVICE_STRING_CODES; ++code) {
        unsigned short unit = convertChar(kDefaultServiceCharacters[code]);
        iDefaultServiceCharacters[code].assignInternal(&unit, 1, 0);
    }
}

void NXDMnemonicConverter::mapMnemonicsToStringRep(const VornWstring& text, MarkupString& out,
                                                   const EMessageStandard& standard)
{
    TraceScope trace("NXDMnemonicConverter::mapMnemonicsToStringRep");
    // Empty text replaces out, dropping the text and flags it already had, whereas other text is
    // added to what is there.
    if (text.length() == 0) {
        out = MarkupString();
        return;
    }
    out.text().reserve(20);
    const unsigned short* units = text.c_str();
    unsigned int position = 0;
    while (position < text.length()) {
        if (units[position] != '<') {
            out.text().appendInternal(&units[position], 1, 0);
            ++position;
            continue;
        }
        // accumulateMnemonic moves position even when it fails, so the opening '<' is remembered
        // for the error report.
        unsigned int start = position;
        VornWstring mnemonic;
        if (!accumulateMnemonic(position, text, mnemonic))
            vornThrowQuiet<VornParserException>(nullptr, kSourceFile, 215, kThrowFunction, CP_LUMO_INTERNAL_ERROR,
                                                "No corresponding mnemonic end found in bitstream",
                                                "Mnemonic Start Position  = ", static_cast<int32_t>(start));
        VornWstring placeholder;
        unsigned short value = 0;
        // The hexadecimal test goes first because under standard 5 it has to claim the Unicode
        // form before getMnemonicValue could turn it into a character. It may also rewrite
        // mnemonic, and the rewritten text is what gets appended: <0X1F> appears as <0x1F>.
        if (isMnemonicHexadecimal(mnemonic, standard)) {
            out.text().append(mnemonic);
            out.addFlags(MarkupString::HEX_MNEMONICS);
        } else if (convertServiceStringMnemonic(mnemonic, placeholder)) {
            out.text().append(placeholder);
            out.addFlags(MarkupString::SERVICE_STRING_VALUES);
        } else if (!isByteUnicodeForm(mnemonic, standard) && getMnemonicValue(mnemonic, value, standard)) {
            out.text().appendInternal(&value, 1, 0);
        } else {
            vornThrowQuiet<VornParserException>(nullptr, kSourceFile, 206, kThrowFunction, CP_LUMO_INTERNAL_ERROR,
                                                "No value defined for mnemonic", "Mnemonic = ", mnemonic);
        }
    }
}

// Expects position on a '<'. In "A<CR>B" it starts at 1, collects "<CR>" and leaves position at 5,
// the first unit after the '>'. A second '<' on the way is just collected, so "<A<CR>" is one
// mnemonic. Without a '>' it returns false with position on the last unit.
bool NXDMnemonicConverter::accumulateMnemonic(unsigned int& position, const VornWstring& text,
                                              VornWstring& mnemonic)
{
    TraceScope trace("NXDMnemonicConverter::accumulateMnemonic");
    const unsigned short* units = text.c_str();
    const unsigned int length = text.length();
    mnemonic.appendInternal(&units[position], 1, 0);
    while (position + 1 < length) {
        mnemonic.appendInternal(&units[position + 1], 1, 0);
        if (units[position + 1] == '>') {
            position += 2;
            return true;
        }
        ++position;
    }
    return false;
}

// Only the six-unit form "<0x" + two digits + ">" is taken: any other length
// would make the hexadecimal converter read the wrong units as digits, so such
// a mnemonic is left to fail as one that has no value. Under messaging
// standard 5 only the four-digit Unicode form is taken, as its low byte.
bool NXDMnemonicConverter::isMnemonicHexadecimal(VornWstring& mnemonic, const EMessageStandard& standard) const
{
    TraceScope trace("NXDMnemonicConverter::isMnemonicHexadecimal");
    const unsigned short* p = mnemonic.c_str();
    if (startsWith(mnemonic, '<', '0', 'x') || startsWith(mnemonic, '<', '0', 'X')) {
        if (mnemonic.length() != 6 || !allHexDigits(p, 3, 5)) return false;
        if (p[2] == 'X') mnemonic.at(2) = convertChar(L'x');
        return true;
    }
    if (standard == 5 && (startsWith(mnemonic, '<', 'u', '+') || startsWith(mnemonic, '<', 'U', '+'))) {
        if (mnemonic.length() != 8 || !allHexDigits(p, 3, 7)) return false;
        // The result is built apart from mnemonic because p still points into it. Units 5 and 6
        // are the last two of the four digits: <U+000D> becomes <0x0D>.
        VornWstring rewritten = convertString(L"<0x");
        rewritten.appendInternal(p + 5, 2, 0);
        unsigned short close = convertChar(L'>');
        rewritten.appendInternal(&close, 1, 0);
        mnemonic = rewritten;
        return true;
    }
    return false;
}

bool NXDMnemonicConverter::convertServiceStringMnemonic(const VornWstring& mnemonic, VornWstring& placeholder) const
{
    VornLog::FastEntryItem("NXDMnemonicConverter::convertServiceStringMnemonic", VornLog::isTraceActive())
        << mnemonic << VornLog::FastItem::end;
    auto it = iServiceStringMnemonics->find(mnemonic);
    bool found = it != iServiceStringMnemonics->end();
    if (found) placeholder = it->second;
    VornLog::FastExitItem("NXDMnemonicConverter::convertServiceStringMnemonic", VornLog::isTraceActive())
        << found << VornLog::FastItem::end;
    return found;
}

// The Unicode forms must carry only hexadecimal digits, at most four (the
// lower-case prefix exactly four), so that no text becomes a wrong character.
bool NXDMnemonicConverter::getMnemonicValue(const VornWstring& mnemonic, unsigned short& value,
                                            const EMessageStandard&) const
{
    TraceScope trace("NXDMnemonicConverter::getMnemonicValue");
    const unsigned int length = mnemonic.length();
    const bool lower = startsWith(mnemonic, '<', 'u', '+');
    const bool upper = startsWith(mnemonic, '<', 'U', '+');
    if (lower || upper) {
        // <U+> has length 4 and an empty digit range, which allHexDigits accepts, so the length
        // test is what rejects it. <U+D> passes and gives 0x0D, while <u+D> fails because the
        // lower-case prefix needs length 8.
        const bool digitsOk = length >= 5 && allHexDigits(mnemonic.c_str(), 3, length - 1);
        if (!digitsOk || (lower && length != 8) || (upper && length > 8)) return false;
        value = static_cast<unsigned short>(convertUnicodeMnemonic(mnemonic));
        return true;
    }
    auto it = iControlMnemonics->find(mnemonic);
    if (it == iControlMnemonics->end()) return false;
    value = it->second;
    return true;
}

uint32_t NXDMnemonicConverter::convertUnicodeMnemonic(const VornWstring& mnemonic) const
{
    TraceScope trace("NXDMnemonicConverter::convertUnicodeMnemonic");
    uint32_t value = 0;
    const unsigned short* p = mnemonic.c_str();
    // Starts after the three-unit prefix and stops before the '>'. For <U+20AC> value goes 0x2,
    // 0x20, 0x20A, 0x20AC. A unit that is no digit still shifts and so counts as 0;
    // getMnemonicValue rejects such text beforehand.
    for (unsigned int i = 3; i + 1 < mnemonic.length(); ++i) {
        value <<= 4;
        int d = hexDigitValue(p[i]);
        if (d >= 0) value += static_cast<uint32_t>(d);
    }
    return value;
}

void NXDMnemonicConverter::convertMarkupStringForServiceStrings(const MarkupString& in, MarkupString& out) const
{
    TraceScope trace("NXDMnemonicConverter::convertMarkupStringForServiceStrings");
    const VornWstring& text = in.getValue();
    const unsigned short* p = text.c_str();
    const unsigned int length = text.length();
    unsigned int i = 0;
    while (i < length) {
        if (i + 4 <= length && p[i] == 'X' && p[i + 1] == 'S' && p[i + 2] == 'S') {
            if (p[i + 3] < NXD_SERVICE_STRING_CODES) {
                out.text().append(iDefaultServiceCharacters[p[i + 3]]);
                i += 4;
            } else {
                // Only the three letters are consumed, since the fourth unit may begin a real
                // placeholder: in "XSSXSS" followed by a unit of value 1, the first "XSS" is
                // copied and the rest becomes '+'.
                out.text().appendInternal(p + i, 3, 0);
                i += 3;
            }
            continue;
        }
        out.text().appendInternal(p + i, 1, 0);
        ++i;
    }
    // Only the hexadecimal flag is carried over, as placeholders with a code below 12 are gone
    // from the output.
    if (in.containsHexValue()) out.addFlags(MarkupString::HEX_MNEMONICS);
}
