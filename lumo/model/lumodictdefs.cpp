/*
 * Builds the definition records for a message set, its tags and its type members, and works out
 * derived values while constructing them: boolean text lengths, a replaced time zone and a
 * classified padding character. Readers can then use stored results in place of repeating the
 * work. Small helpers turn null text into empty text and bring numeric codes into range. The two
 * string maps at the end manage arrays of markup strings, with flags that tell whether the map
 * must free them.
 */
#include "lumodictdefs.h"

#include "hexdigit.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <cstdlib>

namespace {

// Identifiers that the date-time conversions do not know, with the zone that
// keeps their rules.
struct TimeZoneTexts {
    VornWstring peldDarwin = convertString(L"PELD/Darwin");
    VornWstring australiaDarwin = convertString(L"Australia/Darwin");
    VornWstring peldStJohns = convertString(L"PELD/St_Johns");
    VornWstring americaStJohns = convertString(L"America/St_Johns");
    VornWstring peldTehran = convertString(L"PELD/Tehran");
    VornWstring asiaTehran = convertString(L"Asia/Tehran");
    // From here on, each identifier is followed by its replacement, and remapTimeZone uses these
    // pairs only while KORV_USE_NEW_US_DST is not set.
    VornWstring losAngeles = convertString(L"America/Los_Angeles");
    VornWstring tijuana = convertString(L"America/Tijuana");
    VornWstring denver = convertString(L"America/Denver");
    VornWstring chihuahua = convertString(L"America/Chihuahua");
    VornWstring chicago = convertString(L"America/Chicago");
    VornWstring mexicoCity = convertString(L"America/Mexico_City");
    VornWstring newYork = convertString(L"America/New_York");
    VornWstring nassau = convertString(L"America/Nassau");
    VornWstring halifax = convertString(L"America/Halifax");
    VornWstring bermuda = convertString(L"Atlantic/Bermuda");
};
// Built during static initialization. The order between source files is not fixed, so
// remapTimeZone must not be called from another file's static initializer.
const TimeZoneTexts kZones;

}  // namespace

// Null and empty text become the same value, so a definition cannot tell later which of the two it
// was given.
VornWstring lumoText(const unsigned short* text) { return text ? VornWstring(text) : VornWstring(); }

_INTERPRET_EL_VALUE_TYPE lumoInterpretElementValue(int32_t code)
{
    // Both ends are valid codes. An enumerator added after the last one needs this bound moved, or
    // its code turns into INTERPRET_NONE.
    if (code < INTERPRET_NONE || code > INTERPRET_HL7_ENCODING_CHARACTERS) return INTERPRET_NONE;
    return static_cast<_INTERPRET_EL_VALUE_TYPE>(code);
}

// The source position passed on is constant whoever calls, so function and call are what tell one
// failure from another.
void throwDictCallFailed(const char* function, const char* call)
{
    vornThrowQuiet<VornParserException>(nullptr, "rur/pwf/nxd/lumodictdefs", 64, function, CP_LUMO_BAD_DICT_INDEX,
                                        "Call To Dictionary Function Has Failed", "Failed Dictionary Call =  ", call);
}

// Gives the padding character and whether it was written as a character (true) or as a hexadecimal
// number (false). Null or empty text gives 0 and true. The text * gives that character and true,
// while 0x20 gives 32 and false.
std::pair<unsigned short, bool> lumoClassifyPaddingCharacter(const unsigned short* text)
{
    if (!text || text[0] == 0) return {0, true};
    const unsigned short quote = convertChar(L'\'');
    const unsigned short zero = convertChar(L'0');
    // Unquoted text counts by its first character alone: ab gives a.
    const unsigned short c = text[0];
    if (c == quote) {
        // 'c': never read past the terminator.
        if (text[1] == 0 || text[2] != quote) return {quote, true};
        // Three characters are needed for the quoted form: '*' gives the asterisk. A lone quote,
        // or one without a closing quote two places on, stands for the quote itself.
        return {text[1], true};
    }
    if (c != zero) return {c, true};
    // A zero without x after it is the digit as a character, so 0 and 05 both give '0' and true.
    if (text[1] != convertChar(L'x') && text[1] != convertChar(L'X')) return {zero, true};
    // Digits are shifted in four bits at a time: 0x40 goes through 4 to 64. The loop stops at the
    // first character that is no hex digit, so 0x alone gives 0. The cast keeps the low 16 bits,
    // so 0x12345 ends as 0x2345.
    unsigned short value = 0;
    for (const unsigned short* p = text + 2; *p && hexDigitValue(*p) >= 0; ++p)
        value = static_cast<unsigned short>((value << 4) + hexDigitValue(*p));
    return {value, false};
}

// Matches whole identifiers and returns others unchanged. No replacement is itself an identifier
// that gets replaced, so applying this twice gives the same result as once.
VornWstring prf_LUMO_MSET_DEFINITION::remapTimeZone(const VornWstring& id)
{
    if (id == kZones.peldDarwin) return kZones.australiaDarwin;
    if (id == kZones.peldStJohns) return kZones.americaStJohns;
    if (id == kZones.peldTehran) return kZones.asiaTehran;
    // Presence is what counts: the variable set to 0 or to nothing also turns these replacements
    // off. It is read on each call that gets this far, so a change affects definitions built
    // afterwards.
    if (std::getenv("KORV_USE_NEW_US_DST") == nullptr) {
        if (id == kZones.losAngeles) return kZones.tijuana;
        if (id == kZones.denver) return kZones.chihuahua;
        if (id == kZones.chicago) return kZones.mexicoCity;
        if (id == kZones.newYork) return kZones.nassau;
        if (id == kZones.halifax) return kZones.bermuda;
    }
    return id;
}

// Derives nothing. Both equal-length flags start false, whereas the full constructor would set
// them for three empty texts, so code that fills the fields itself must also set the derived ones.
prf_LUMO_MSET_DEFINITION::prf_LUMO_MSET_DEFINITION()
    : tagLength(0), messageSetNumber(0), codePage(0), messagingStandard(MSG_STANDARD_NONE), trimType(TRIM_NONE), centuryWindow(0),
      firstWeekOfYear(0), lenientDateTimes(false), strictNumericChecking(false), trueFalseEqualLength(false),
      allBooleanEqualLength(false), maxTrueFalseLength(0), maxBooleanLength(0), preserveUTCFormat(false)
{
}

prf_LUMO_MSET_DEFINITION::prf_LUMO_MSET_DEFINITION(
    const VornWstring& wireFormatIdentifier_, EMessageStandard messagingStandard_, int32_t codePage_,
    ETrimType trimType_, const MarkupString& groupIndicator_, const MarkupString& groupTerminator_,
    const MarkupString& tagDataSeparator_, int32_t tagLength_, const MarkupString& decimalPoint_,
    const MarkupString& escapeCharacter_, const MarkupString& reservedCharacters_, const VornWstring& booleanTrueRep_,
    const VornWstring& booleanFalseRep_, const VornWstring& booleanNullRep_, const VornWstring& defaultDateTimeFormat_,
    const VornWstring& timeZoneId_, int32_t centuryWindow_, const VornWstring& firstDayOfWeek_,
    int32_t firstWeekOfYear_, bool lenientDateTimes_, bool strictNumericChecking_, const VornWstring& messageSetText1_,
    const VornWstring& messageSetText2_, int32_t messageSetNumber_, bool preserveUTCFormat_)
    : wireFormatIdentifier(wireFormatIdentifier_), defaultDateTimeFormat(defaultDateTimeFormat_),
      groupIndicator(groupIndicator_), groupTerminator(groupTerminator_), tagDataSeparator(tagDataSeparator_),
      tagLength(tagLength_), messageSetText1(messageSetText1_), messageSetText2(messageSetText2_),
      messageSetNumber(messageSetNumber_), codePage(codePage_), messagingStandard(messagingStandard_),
      trimType(trimType_), decimalPoint(decimalPoint_), escapeCharacter(escapeCharacter_),
      reservedCharacters(reservedCharacters_), booleanTrueRep(booleanTrueRep_), booleanFalseRep(booleanFalseRep_),
      booleanNullRep(booleanNullRep_), timeZoneId(timeZoneId_), centuryWindow(centuryWindow_),
      firstDayOfWeek(firstDayOfWeek_), firstWeekOfYear(firstWeekOfYear_), lenientDateTimes(lenientDateTimes_),
      strictNumericChecking(strictNumericChecking_), preserveUTCFormat(preserveUTCFormat_)
{
    // The derived fields follow from these three lengths. With the texts true, false and an empty
    // null text they are 4, 5 and 0: neither equality holds and both maxima are 5. With 1, 0 and
    // null they are 1, 1 and 4: true and false are equal, all three are not, and the maxima are 1
    // and 4.
    const int32_t trueLength = static_cast<int32_t>(booleanTrueRep.length());
    const int32_t falseLength = static_cast<int32_t>(booleanFalseRep.length());
    const int32_t nullLength = static_cast<int32_t>(booleanNullRep.length());
    trueFalseEqualLength = trueLength == falseLength;
    // Comparing null with true is enough, since true and false are already known to match.
    allBooleanEqualLength = trueFalseEqualLength && nullLength == trueLength;
    maxTrueFalseLength = trueLength > falseLength ? trueLength : falseLength;
    maxBooleanLength = maxTrueFalseLength > nullLength ? maxTrueFalseLength : nullLength;
    // Replaces the stored identifier, so readers see the result: America/Denver becomes
    // America/Chihuahua unless the environment variable is set.
    timeZoneId = remapTimeZone(timeZoneId);
}

// Text pointers may be null and are then stored as empty. The padding character is classified from
// the parameter, not from the member, so the result does not depend on the order in which members
// are declared.
prf_LUMO_TAG_DEFINITION::prf_LUMO_TAG_DEFINITION(
    const unsigned short* messageKey_, const unsigned short* tag_, int32_t length_, EJustification justification_,
    const unsigned short* paddingCharacter_, _INTERPRET_EL_VALUE_TYPE interpretElementValue_,
    int32_t virtualDecimalPoint_, int32_t precision_, const unsigned short* format_, ESign signOrientation_,
    const unsigned short* positiveSign_, const unsigned short* negativeSign_, _ENCODING_NULL_TYPE encodingNull_,
    const unsigned short* encodingNullValue_, const unsigned short* dataPattern_, _PHYSICAL_TYPE_TYPE physicalType_,
    int dataPatternIndex_)
    : messageKey(lumoText(messageKey_)), tag(lumoText(tag_)), length(length_), justification(justification_),
      paddingCharacter(lumoText(paddingCharacter_)), interpretElementValue(interpretElementValue_),
      virtualDecimalPoint(virtualDecimalPoint_), precision(precision_), format(lumoText(format_)),
      signOrientation(signOrientation_), positiveSign(lumoText(positiveSign_)),
      negativeSign(lumoText(negativeSign_)), encodingNull(encodingNull_),
      encodingNullValue(lumoText(encodingNullValue_)), dataPattern(lumoText(dataPattern_)),
      physicalType(physicalType_), classifiedPaddingCharacter(lumoClassifyPaddingCharacter(paddingCharacter_)),
      dataPatternIndex(dataPatternIndex_)
{
}

// Works as for a tag, but the tag and the combined separator come as string objects. The flags and
// the bitstream test are not parameters: they start neutral, and a caller that needs other values
// sets them afterwards.
prf_LUMO_TYPEMEMBER_DEFINITION::prf_LUMO_TYPEMEMBER_DEFINITION(
    const MarkupString& repeatingElementDelimiter_, int32_t lengthReference_, const VornWstring& tag_,
    int32_t length_, EJustification justification_, const unsigned short* paddingCharacter_,
    _INTERPRET_EL_VALUE_TYPE interpretElementValue_, int32_t virtualDecimalPoint_, int32_t precision_,
    const unsigned short* format_, ESign signOrientation_, const unsigned short* positiveSign_,
    const unsigned short* negativeSign_, const unsigned short* dataPattern_, _PHYSICAL_TYPE_TYPE physicalType_,
    int dataPatternIndex_, const VornWstring& combinedTagParentTagDataSeparator_)
    : repeatingElementDelimiter(repeatingElementDelimiter_), lengthReference(lengthReference_), tag(tag_),
      length(length_), justification(justification_), paddingCharacter(lumoText(paddingCharacter_)),
      interpretElementValue(interpretElementValue_), virtualDecimalPoint(virtualDecimalPoint_),
      precision(precision_), format(lumoText(format_)), signOrientation(signOrientation_),
      positiveSign(lumoText(positiveSign_)), negativeSign(lumoText(negativeSign_)),
      dataPattern(lumoText(dataPattern_)), physicalType(physicalType_), dataPatternIndex(dataPatternIndex_),
      combinedTagParentTagDataSeparator(combinedTagParentTagDataSeparator_), flags(0),
      classifiedPaddingCharacter(lumoClassifyPaddingCharacter(paddingCharacter_)), bitstreamTest(NO_BITSTREAM_TEST)
{
}

SSMarkupStringMap::~SSMarkupStringMap()
{
    // An owned array must come from new[]; a borrowed one is left to its owner.
    if (iOwned) delete[] iMarkups;
}

// Frees the owned array before taking the new one, so markups must not be the array the map
// already owns. With owned false the array has to outlive its use through the map.
void SSMarkupStringMap::setMarkupStrings(MarkupString* markups, bool owned)
{
    if (iOwned) delete[] iMarkups;
    iMarkups = markups;
    iOwned = owned;
}

prf_SSMarkupStringMap::~prf_SSMarkupStringMap()
{
    // Frees the placeholders alone; the base destructor runs next and deals with the default
    // strings.
    if (iPlaceholderOwned) delete[] iPlaceholderMarkups;
}

// Takes over both arrays, which must be separate allocations from new[], as each is freed on its
// own. The count is stored as given, without a check against the arrays.
void prf_SSMarkupStringMap::setArrays(MarkupString* defaults, MarkupString* placeholders, int32_t count)
{
    if (iPlaceholderOwned) delete[] iPlaceholderMarkups;
    iPlaceholderMarkups = placeholders;
    iPlaceholderOwned = true;
    // The base frees the previous default strings here if it owned them.
    setMarkupStrings(defaults, true);
    iCount = count;
}
