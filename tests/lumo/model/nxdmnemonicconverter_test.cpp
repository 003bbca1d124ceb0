/*
 * Checks the two steps that turn mnemonics in markup into characters. The first step replaces
 * control and Unicode mnemonics, keeps hexadecimal ones in text form, and writes a four-unit
 * placeholder for a service string. The second step replaces those placeholders with default
 * characters. The flags of the result tell what is left for later: 1 for hexadecimal mnemonics, 2
 * for placeholders, 3 for both.
 */
#include "nxdmnemonicconverter.h"

#include "recordcapture.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<unsigned short> Units;

// Copies by length, so zero units inside the text are kept. The overload below stops at the first
// zero and is only fit for expected texts without one.
Units units(const VornWstring& s) { return Units(s.c_str(), s.c_str() + s.length()); }
Units units(const wchar_t* s)
{
    Units u;
    for (; *s; ++s) u.push_back(static_cast<unsigned short>(*s));
    return u;
}
// The code is the fourth unit itself and not a digit, so code 0 puts a zero unit into the text.
Units placeholder(unsigned short code) { return {'X', 'S', 'S', code}; }

struct Case {
    const wchar_t* text;
    int32_t standard;
    Units expected;
    uint32_t flags;
};

}  // namespace

TEST(NXDMnemonicConverterTest, ConvertsMarkupTexts)
{
    // Under standard 5 a Unicode mnemonic becomes a hexadecimal one that keeps only the low byte,
    // so <U+20AC> gives <0xAC> and sets flag 1. Under standard 0 it becomes the character itself.
    // <0X1d> has its prefix put into lower case while the digits stay as they are, and a closing
    // bracket without an opening one is ordinary text.
    const Case cases[] = {
        {L"<CR><LF>", 0, {0x0D, 0x0A}, 0},
        {L"a<SP>b", 0, units(L"a b"), 0},
        {L"<LT>x<GT>", 0, units(L"<x>"), 0},
        {L"a>b", 0, units(L"a>b"), 0},
        {L"<NUL><US>", 0, {0x00, 0x1F}, 0},
        {L"<0X1d>", 0, units(L"<0x1d>"), 1},
        {L"<0x0D><0x0A>", 0, units(L"<0x0D><0x0A>"), 1},
        {L"<EDIFACT_DS>", 0, placeholder(1), 2},
        {L"<EDIFACT_TAGDATA_SEP>", 0, placeholder(1), 2},
        {L"<HL7_SCS>x<X12_GROUP_TERM>", 0, {'X', 'S', 'S', 11, 'x', 'X', 'S', 'S', 5}, 2},
        {L"<0x20><EDIFACT_CS>", 0, {'<', '0', 'x', '2', '0', '>', 'X', 'S', 'S', 0}, 3},
        {L"<U+20AC>", 0, {0x20AC}, 0},
        {L"<U+20AC>", 5, units(L"<0xAC>"), 1},
        {L"<u+0041>", 0, units(L"A"), 0},
        {L"<U+41>", 0, units(L"A"), 0},
        {L"<U+0041>", 5, units(L"<0x41>"), 1},
        {L"<u+0041>", 5, units(L"<0x41>"), 1},
        {L"<U+1234>", 5, units(L"<0x34>"), 1},
        {L"", 0, {}, 0},
    };
    for (const Case& c : cases) {
        NXDMnemonicConverter converter;
        MarkupString out;
        converter.mapMnemonicsToStringRep(W(c.text), out, static_cast<EMessageStandard>(c.standard));
        EXPECT_EQ(units(out.getValue()), c.expected) << U8(W(c.text)) << " standard " << c.standard;
        EXPECT_EQ(out.getFlags(), c.flags) << U8(W(c.text));
        EXPECT_EQ(out.getIndexIntoSSTable(), -1);
    }
}

TEST(NXDMnemonicConverterTest, KnowsEveryControlAndServiceStringMnemonic)
{
    // Control mnemonics, the code unit being the position in this list.
    const wchar_t* const controls[] = {
        L"<NUL>", L"<SOH>", L"<STX>", L"<ETX>", L"<EOT>", L"<ENQ>", L"<ACK>", L"<BEL>", L"<BS>",
        L"<HT>",  L"<LF>",  L"<VT>",  L"<FF>",  L"<CR>",  L"<SO>",  L"<SI>",  L"<DLE>", L"<DC1>",
        L"<DC2>", L"<DC3>", L"<DC4>", L"<NAK>", L"<SYN>", L"<ETB>", L"<CAN>", L"<EM>",  L"<SUB>",
        L"<ESC>", L"<FS>",  L"<GS>",  L"<RS>",  L"<US>",  L"<SP>",
    };
    NXDMnemonicConverter converter;
    const EMessageStandard standard = MSG_STANDARD_NONE;
    // The list runs from unit 0 to the space at 0x20, which makes 33 entries. An entry added or
    // moved in it would shift the expected values after it.
    for (unsigned short unit = 0; unit < 33; ++unit) {
        MarkupString out;
        converter.mapMnemonicsToStringRep(W(controls[unit]), out, standard);
        EXPECT_EQ(units(out.getValue()), Units({unit})) << U8(W(controls[unit]));
        EXPECT_EQ(out.getFlags(), 0u);
    }
    // Two EDIFACT names share code 1, so a placeholder cannot be traced back to the mnemonic it
    // came from.
    const struct {
        const wchar_t* name;
        unsigned short code;
    } services[] = {
        {L"<EDIFACT_CS>", 0},        {L"<EDIFACT_DS>", 1},     {L"<EDIFACT_TAGDATA_SEP>", 1},
        {L"<EDIFACT_DEC_NOTATION>", 2}, {L"<EDIFACT_ESC_CHAR>", 3}, {L"<EDIFACT_GROUP_TERM>", 4},
        {L"<X12_GROUP_TERM>", 5},    {L"<X12_DS>", 6},         {L"<X12_CS>", 7},
        {L"<HL7_FS>", 8},            {L"<HL7_CS>", 9},         {L"<HL7_RS>", 10},
        {L"<HL7_SCS>", 11},
    };
    for (const auto& s : services) {
        MarkupString out;
        converter.mapMnemonicsToStringRep(W(s.name), out, standard);
        EXPECT_EQ(units(out.getValue()), placeholder(s.code)) << U8(W(s.name));
        EXPECT_EQ(out.getFlags(), 2u);
    }
    // The value step alone does not depend on the messaging standard.
    for (int32_t value : {0, 5}) {
        // The value is 0x41 for both standards. The rewriting to <0x41> under standard 5 is thus
        // done by mapMnemonicsToStringRep and not by this step.
        unsigned short unit = 0;
        EXPECT_TRUE(converter.getMnemonicValue(W(L"<U+0041>"), unit, static_cast<EMessageStandard>(value)));
        EXPECT_EQ(unit, 0x41) << value;
    }
}

TEST(NXDMnemonicConverterTest, RejectsMnemonicsWithoutValueOrEnd)
{
    struct Failure {
        const wchar_t* text;
        int32_t standard;
        int32_t line;
        std::vector<std::string> inserts;
    };
    // A mnemonic runs from the first opening bracket to the next closing one, which is why ab<<CR>
    // reports <<CR>. Names are case-sensitive. <U+41> is refused only under standard 5, while
    // <u+41> is refused under standard 0 as well. A missing end reports the zero-based position of
    // the opening bracket: in <CR>abc< that is 7.
    const Failure failures[] = {
        {L"<cr>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<cr>"}},
        {L"ab<<CR>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<<CR>"}},
        {L"<>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<>"}},
        {L"<u+41>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<u+41>"}},
        // Forms that would otherwise turn into wrong characters or bytes.
        {L"<U+>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<U+>"}},
        {L"<U+00G1>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<U+00G1>"}},
        {L"<U+12345>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<U+12345>"}},
        {L"<U+41>", 5, 206, {"No value defined for mnemonic", "Mnemonic = ", "<U+41>"}},
        {L"<0x1>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<0x1>"}},
        {L"<0x123>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<0x123>"}},
        {L"<0xZZ>", 0, 206, {"No value defined for mnemonic", "Mnemonic = ", "<0xZZ>"}},
        {L"<CR>abc<", 0, 215, {"No corresponding mnemonic end found in bitstream", "Mnemonic Start Position  = ", "7"}},
        {L"<CR", 0, 215, {"No corresponding mnemonic end found in bitstream", "Mnemonic Start Position  = ", "0"}},
    };
    for (const Failure& f : failures) {
        RecordCapture capture(4);
        NXDMnemonicConverter converter;
        MarkupString out;
        try {
            converter.mapMnemonicsToStringRep(W(f.text), out, static_cast<EMessageStandard>(f.standard));
            ADD_FAILURE() << "no exception for " << U8(W(f.text));
        } catch (const VornParserException& e) {
            // Both kinds of failure share this message number, so the inserts and the reported
            // line are what tell them apart.
            EXPECT_EQ(e.messageNumber(), 0x4000153Au);
            EXPECT_EQ(e.insertTexts(), f.inserts) << U8(W(f.text));
            EXPECT_EQ(e.lineNumber(), f.line);
            EXPECT_STREQ(e.fileNameString(), "rur/pwf/nxd/nxdmnemonicconverter");
            EXPECT_STREQ(e.functionNameString(), "NXDMnemonicConverter::MapMnemonicsToStringRep");
            EXPECT_TRUE(e.logSourceName() == VornLog::iDefaultLogSource);
        }
        // The exception itself carries the details, and no captured record may announce the throw.
        for (const auto& r : capture.records())
            EXPECT_TRUE(r.inserts.empty() || r.inserts[0] != "Throwing exception") << U8(W(f.text));
    }
}

TEST(NXDMnemonicConverterTest, ReplacesPlaceholdersWithDefaultServiceCharacters)
{
    NXDMnemonicConverter converter;
    struct Row {
        Units in;
        uint32_t inFlags;
        Units out;
        uint32_t outFlags;
    };
    // Code 0x41 has no default character, so its placeholder stays as it is, yet flag 2 is still
    // cleared. A trailing XS is too short to be a placeholder and is kept. In the last row only
    // flag 2 goes, because the hexadecimal mnemonic is still to be converted, so 3 becomes 1.
    const Row rows[] = {
        {placeholder(4), 2, units(L"'"), 0},
        {{'X', 'S', 'S', 0x41}, 2, {'X', 'S', 'S', 0x41}, 0},
        {{'a', 'X', 'S', 'S', 0, 'X', 'S', 'S', 11, 'X', 'S'}, 2, units(L"a:&XS"), 0},
        {{'<', '0', 'x', '2', '0', '>', 'X', 'S', 'S', 8}, 3, units(L"<0x20>|"), 1},
    };
    // The position in this string is the placeholder code: code 4 gives the apostrophe and code 11
    // the ampersand.
    const wchar_t defaults[] = L":+.?'!*:|^~&";
    for (unsigned short code = 0; code < 12; ++code) {
        MarkupString out;
        VornWstring text;
        Units in = placeholder(code);
        // The length of 4 is given explicitly because code 0 would otherwise look like the end of
        // the text.
        text.appendInternal(in.data(), 4, 0);
        converter.convertMarkupStringForServiceStrings(MarkupString(text, 2, 3), out);
        EXPECT_EQ(units(out.getValue()), Units({static_cast<unsigned short>(defaults[code])})) << code;
    }
    for (const Row& r : rows) {
        VornWstring text;
        text.appendInternal(r.in.data(), static_cast<unsigned int>(r.in.size()), 0);
        MarkupString out;
        converter.convertMarkupStringForServiceStrings(MarkupString(text, r.inFlags, 7), out);
        EXPECT_EQ(units(out.getValue()), r.out);
        EXPECT_EQ(out.getFlags(), r.outFlags);
        // The index of 7 given to the input does not carry over to the result.
        EXPECT_EQ(out.getIndexIntoSSTable(), -1);
    }
}

TEST(NXDMnemonicConverterTest, UnicodeValueReadsDigitsBetweenPrefixAndEnd)
{
    NXDMnemonicConverter converter;
    // No digits give 0 here, although mapMnemonicsToStringRep refuses <U+>. The check on the form
    // is therefore not part of this method, and a caller cannot tell this case from a real zero.
    EXPECT_EQ(converter.convertUnicodeMnemonic(W(L"<U+>")), 0u);
    EXPECT_EQ(converter.convertUnicodeMnemonic(W(L"<U+41>")), 0x41u);
    EXPECT_EQ(converter.convertUnicodeMnemonic(W(L"<U+0041>")), 0x41u);
    EXPECT_EQ(converter.convertUnicodeMnemonic(W(L"<u+aBcD>")), 0xABCDu);
}

TEST(MarkupStringTest, OrdersByTextAlone)
{
    // The first two share a text but differ in flags and index. Neither is less than the other, so
    // an ordered container would treat them as the same key.
    MarkupString a(W(L"ab"), 2, 0), b(W(L"ab"), 0, 5), c(W(L"b"), 0, -1);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < c);
    MarkupString d;
    EXPECT_EQ(d.getValue().length(), 0u);
    EXPECT_EQ(d.getFlags(), 0u);
    EXPECT_EQ(d.getIndexIntoSSTable(), -1);
    // Equal order does not mean equal content: flags 2 and 0 give different answers here.
    EXPECT_FALSE(a.containsSSValue() == b.containsSSValue());
}
