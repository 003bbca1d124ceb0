/*
 * Checks the translator that keeps the twelve service characters in force and puts them in place
 * of placeholders in markup. A new translator starts with the defaults; updateServiceStringMap
 * takes a value read from a message, and its kind decides which characters are replaced, whether
 * nothing changes, or whether the value is refused with an exception.
 * convertMarkupStringForServiceStrings then uses whatever characters are in force, so updates have
 * to come before conversions. Most tests compare all twelve characters, so a change to the wrong
 * one shows too.
 */
#include "nxdssmnemonictranslator.h"

#include "vornexception.h"
#include "vornmessages.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The twelve characters in force as one readable text (control characters
// as \N).
std::string characters(const NXDSSMnemonicTranslator& t)
{
    std::string s;
    for (int code = 0; code < NXD_SERVICE_STRING_CODES; ++code) {
        const unsigned short u = t.getCharacter(code);
        // Only printable ASCII is written as itself; code 31, for example, becomes \31, so
        // expected values stay readable.
        if (u >= 0x20 && u < 0x7F)
            s += static_cast<char>(u);
        else
            s += "\\" + std::to_string(u);
    }
    return s;
}

// Codes 0 to 4 are the EDIFACT characters, 5 to 7 the X12 terminator, element separator and
// component separator, and 8 to 11 the HL7 field separator and encoding characters.
const std::string kDefaults = ":+.?'!*:|^~&";

// The length is passed along with the units, so a zero unit or half of a surrogate pair can be
// part of the value.
VornWstring units(const std::vector<unsigned short>& u)
{
    VornWstring s;
    s.assignInternal(u.data(), static_cast<unsigned int>(u.size()), 0);
    return s;
}

}  // namespace

TEST(NXDSSMnemonicTranslatorTest, ServiceStringsSetTheirCharacters)
{
    // changed is the answer expected from the update, and after is the full set of characters once
    // the step is done.
    struct Step {
        _INTERPRET_EL_VALUE_TYPE kind;
        VornWstring value;
        bool changed;
        std::string after;
    };
    // The X12 characters are read from units 0, 101 and 102, so 103 units is the shortest value
    // that holds them all.
    std::wstring x12(103, L'-');
    x12[0] = L'#';
    x12[101] = L'>';
    x12[102] = L'~';
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In "|*,/ ~" unit 4 is skipped and unit 5 becomes the terminator, giving "|*,/~". Five units
    // are too few to change anything, yet they still stop a later syntax level from applying. UNOB
    // answers true even when repeated, while an HL7 field separator equal to the current one
    // answers false. Of four HL7 encoding characters the third is the escape and is not kept, so
    // "$%\@" gives $, % and @; with three, the last default & stays.
    const std::vector<Case> cases = {
        {"EDIFACT defaults change nothing", {{INTERPRET_EDIFACT_SERVICE_STRING, W(L":+.? '"), false, kDefaults}}},
        {"EDIFACT new characters skip the reserved unit",
         {{INTERPRET_EDIFACT_SERVICE_STRING, W(L"|*,/ ~"), true, "|*,/~!*:|^~&"}}},
        {"five EDIFACT units change nothing but block the syntax level",
         {{INTERPRET_EDIFACT_SERVICE_STRING, W(L"|*,/ "), false, kDefaults},
          {INTERPRET_EDIFACT_SYNTAX_LEVEL, W(L"UNOB"), false, kDefaults}}},
        {"syntax level B without a service string",
         {{INTERPRET_EDIFACT_SYNTAX_LEVEL, W(L"UNOB"), true, "\\31\\29\\0\\0\\28!*:|^~&"},
          {INTERPRET_EDIFACT_SYNTAX_LEVEL, W(L"UNOB"), true, "\\31\\29\\0\\0\\28!*:|^~&"}}},
        {"syntax level other than B", {{INTERPRET_EDIFACT_SYNTAX_LEVEL, W(L"UNOA"), false, kDefaults}}},
        {"syntax level with a null unit", {{INTERPRET_EDIFACT_SYNTAX_LEVEL, units({'U', 0, 'O', 'B'}), false, kDefaults}}},
        {"X12 of 102 units", {{INTERPRET_X12_SERVICE_STRING, W(x12.substr(0, 102).c_str()), false, kDefaults}}},
        {"X12 of 103 units", {{INTERPRET_X12_SERVICE_STRING, W(x12.c_str()), true, ":+.?'~#>|^~&"}}},
        {"HL7 field separator", {{INTERPRET_HL7_FIELD_SEPARATOR, W(L"#"), true, ":+.?'!*:#^~&"},
                                 {INTERPRET_HL7_FIELD_SEPARATOR, W(L"#"), false, ":+.?'!*:#^~&"}}},
        {"HL7 four encoding characters ignore the escape",
         {{INTERPRET_HL7_ENCODING_CHARACTERS, W(L"$%\\@"), true, ":+.?'!*:|$%@"}}},
        {"HL7 three encoding characters", {{INTERPRET_HL7_ENCODING_CHARACTERS, W(L"$%\\"), true, ":+.?'!*:|$%&"}}},
        {"HL7 two default encoding characters", {{INTERPRET_HL7_ENCODING_CHARACTERS, W(L"^~"), false, kDefaults}}},
        {"message key and none", {{INTERPRET_MESSAGE_KEY, W(L"|*,/ ~"), false, kDefaults},
                                  {INTERPRET_NONE, W(L"|*,/ ~"), false, kDefaults}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One translator per case and not per step, because later steps depend on what earlier
        // ones left behind.
        NXDSSMnemonicTranslator t(nullptr);
        for (const Step& s : c.steps) {
            EXPECT_EQ(t.updateServiceStringMap(s.kind, s.value, W(L"E")), s.changed);
            EXPECT_EQ(characters(t), s.after);
        }
    }
}

// Unlike short EDIFACT or X12 values, which are ignored, an HL7 value of the wrong length throws.
TEST(NXDSSMnemonicTranslatorTest, BadHl7LengthsAreNumberedErrors)
{
    struct Case {
        _INTERPRET_EL_VALUE_TYPE kind;
        const wchar_t* value;
        uint32_t number;
        const char* text;
    };
    // The lengths lie just outside what is accepted: 0 and 2 for the field separator, 1 and 5 for
    // the encoding characters.
    const Case cases[] = {
        {INTERPRET_HL7_FIELD_SEPARATOR, L"|^", CP_LUMO_INVALID_HL7_FS_ERROR,
         "Invalid length for HL7 field separator - must be exactly 1 character"},
        {INTERPRET_HL7_FIELD_SEPARATOR, L"", CP_LUMO_INVALID_HL7_FS_ERROR,
         "Invalid length for HL7 field separator - must be exactly 1 character"},
        {INTERPRET_HL7_ENCODING_CHARACTERS, L"^", CP_LUMO_INVALID_HL7_MSH_ERROR,
         "Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters"},
        {INTERPRET_HL7_ENCODING_CHARACTERS, L"^~\\&#", CP_LUMO_INVALID_HL7_MSH_ERROR,
         "Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        NXDSSMnemonicTranslator t(nullptr);
        try {
            t.updateServiceStringMap(c.kind, W(c.value), W(L"MSH.2"));
            ADD_FAILURE() << "no failure";
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), c.number);
            // The inserts are the explanation, the offending value and the name of the element it
            // came from, in that order.
            EXPECT_EQ(e.insertTexts(), (std::vector<std::string>{c.text, U8(W(c.value)), "MSH.2"}));
        }
        // The length is checked before anything is stored, so a refused value leaves the defaults
        // untouched.
        EXPECT_EQ(characters(t), kDefaults);
    }
}

// A separator that is half of a character outside the basic plane is
// refused and leaves the characters in force; a whole character elsewhere
// in the value is data.
TEST(NXDSSMnemonicTranslatorTest, HalfCharactersAreNotSeparators)
{
    // A high and a low surrogate, which together make one character. A separator is a single
    // 16-bit unit, so it could hold only half of it.
    const unsigned short high = 0xDB86, low = 0xDEFB;
    std::vector<unsigned short> isa(103, ' ');
    isa[0] = '*';
    isa[101] = high;  // the pair is units 101 and 102: component separator and terminator
    isa[102] = low;
    // The same pair at units 40 and 41, away from the three units that are read as separators.
    std::vector<unsigned short> isaPairInside(103, ' ');
    isaPairInside[0] = '*';
    isaPairInside[40] = high;
    isaPairInside[41] = low;
    isaPairInside[101] = '>';
    isaPairInside[102] = '~';
    struct Case {
        const char* name;
        _INTERPRET_EL_VALUE_TYPE kind;
        std::vector<unsigned short> value;
        bool refused;
        std::string after;
    };
    // Either half is refused, the high one as well as the low one. In the EDIFACT case the first
    // four units are valid, but nothing of them is kept. In the last case the half stands in the
    // escape position, which is not stored, so # and ~ are accepted and & stays.
    const Case cases[] = {
        {"X12, a pair at the separators", INTERPRET_X12_SERVICE_STRING, isa, true, kDefaults},
        {"X12, a pair in the data", INTERPRET_X12_SERVICE_STRING, isaPairInside, false, ":+.?'~*>|^~&"},
        {"EDIFACT, the terminator half", INTERPRET_EDIFACT_SERVICE_STRING, {':', '+', '.', '?', ' ', high, low}, true,
         kDefaults},
        {"HL7 field separator", INTERPRET_HL7_FIELD_SEPARATOR, {low}, true, kDefaults},
        {"HL7 encoding characters", INTERPRET_HL7_ENCODING_CHARACTERS, {'^', high, low}, true, kDefaults},
        {"HL7 escape is not a separator", INTERPRET_HL7_ENCODING_CHARACTERS, {'#', '~', high}, false,
         ":+.?'!*:|#~&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NXDSSMnemonicTranslator t(nullptr);
        try {
            t.updateServiceStringMap(c.kind, units(c.value), W(L"ISA"));
            // Reached only when the update returned, so a missing exception fails here and an
            // unexpected one fails in the handler.
            EXPECT_FALSE(c.refused) << "no failure";
        } catch (const VornParserException& e) {
            EXPECT_TRUE(c.refused);
            // The HL7 values report this number too, not the HL7 length errors, since their
            // lengths are valid.
            EXPECT_EQ(e.messageNumber(), CP_LUMO_INVALID_LEN_ERROR);
            EXPECT_EQ(e.insertTexts().front(), "Invalid Length associated with element");
        }
        EXPECT_EQ(characters(t), c.after);
    }
}

// A placeholder is the units X, S, S followed by one unit whose value, 0 to 11, is the code of the
// character to insert.
TEST(NXDSSMnemonicTranslatorTest, PlaceholdersBecomeTheCharactersInForce)
{
    NXDSSMnemonicTranslator t(nullptr);
    // Puts |, *, the comma, / and ~ in force for codes 0 to 4, so results can be told apart from
    // the defaults.
    t.updateServiceStringMap(INTERPRET_EDIFACT_SERVICE_STRING, W(L"|*,/ ~"), W(L"UNA"));
    struct Case {
        std::vector<unsigned short> in;
        uint32_t flags;
        std::vector<unsigned short> out;
    };
    // In the first case code 1 becomes * and code 4 becomes ~, giving "a*b~". XSS at the very end
    // has no code and 12 is past the last one, so both stay as text. Code 0 is a real code
    // although the unit is zero. The hex mnemonic is left for a later conversion, so its text
    // stays.
    const Case cases[] = {
        {{'a', 'X', 'S', 'S', 1, 'b', 'X', 'S', 'S', 4}, MarkupString::SERVICE_STRING_VALUES, {'a', '*', 'b', '~'}},
        {{'X', 'S', 'S', 8}, MarkupString::SERVICE_STRING_VALUES, {'|'}},
        {{'a', 'X', 'S', 'S'}, 0, {'a', 'X', 'S', 'S'}},  // no code unit
        {{'X', 'S', 'S', 12, 'c'}, 0, {'X', 'S', 'S', 12, 'c'}},
        {{'<', '0', 'x', '1', 'F', '>', 'X', 'S', 'S', 0},
         MarkupString::HEX_MNEMONICS | MarkupString::SERVICE_STRING_VALUES,
         {'<', '0', 'x', '1', 'F', '>', '|'}},
        {{}, MarkupString::SERVICE_STRING_VALUES, {}},
        {std::vector<unsigned short>(80, 'a'), 0, std::vector<unsigned short>(80, 'a')},
    };
    // The same out for every case, as a table entry is converted again for
    // each service string: its text becomes the new one, while a copy taken
    // of the old one keeps what it had.
    MarkupString kept(W(L"old"), MarkupString::SERVICE_STRING_VALUES, 7);
    for (const Case& c : cases) {
        MarkupString in(units(c.in), c.flags, 3);
        // Starts with its own text, flag and table index 7, all of which the conversion has to
        // replace.
        MarkupString out(W(L"old"), MarkupString::SERVICE_STRING_VALUES, 7);
        t.convertMarkupStringForServiceStrings(in, out);
        EXPECT_EQ(U8(out.getValue()), U8(units(c.out)));
        // The service-string flag goes once the placeholders are resolved, while the hex flag is
        // carried over from the input.
        EXPECT_EQ(out.getFlags(), c.flags & MarkupString::HEX_MNEMONICS);
        // The result no longer belongs to a table entry, so neither the input's index 3 nor the
        // old 7 may remain.
        EXPECT_EQ(out.getIndexIntoSSTable(), -1);
        const VornWstring before = kept.getValue();
        // A separate UTF-8 text, so the check at the end would notice if the conversion had
        // written into units that the copy shares.
        const std::string beforeText = U8(before);
        t.convertMarkupStringForServiceStrings(in, kept);
        EXPECT_EQ(U8(kept.getValue()), U8(units(c.out)));
        EXPECT_EQ(kept.getFlags(), c.flags & MarkupString::HEX_MNEMONICS);
        EXPECT_EQ(kept.getIndexIntoSSTable(), -1);
        EXPECT_EQ(U8(before), beforeText);
    }
}
