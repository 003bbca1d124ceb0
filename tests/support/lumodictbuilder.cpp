/*
 * Supplies a shared table of property names, grouped by kind of definition, and a DictBuilder that
 * starts from that table with a few message set properties already filled in. The builder is
 * handed back by value, so a caller can go on adding to its own.
 */
#include "lumodictbuilder.h"

const DictPropertyNames& lumoPropertyNames()
{
    // The lambda runs on the first call only, and the language makes that initialization
    // thread-safe. The table is never deleted, so the returned reference stays valid even while
    // other static objects are being destroyed at exit.
    static const DictPropertyNames* const names = [] {
        DictPropertyNames* n = new DictPropertyNames;
        n->add(STD_MSGSET_DEFINITION,
               {L"Lumo Wire Format Identifier", L"Messaging Standard", L"Default CCSID", L"Trim Fix Len String",
                L"Group Indicator", L"Group Terminator", L"Tag Data Separator", L"Tag Length", L"Decimal Point",
                L"Escape Character", L"Reserved Chars", L"Boolean True Representation",
                L"Boolean False Representation", L"Boolean Null Representation", L"Default DateTime Format",
                L"Default Time Zone ID", L"Century Window", L"First Day of Week", L"First Week of Year",
                L"Allow Lenient Datetimes", L"Strict Numeric Checking", L"Preserve UTC Format"});
        n->add(STD_SMD_TAG_DEFINITION,
               {L"Message Key", L"Tag", L"Length", L"Justification", L"Padding Character",
                L"Interpret Element Value", L"Virtual Decimal Point", L"Precision", L"Format", L"Sign Orientation",
                L"Positive Sign", L"Negative Sign", L"Encoding Null", L"Encoding Null Value", L"Data Pattern",
                L"Physical Type"});
        n->add(STD_SMD_TYPE_DEFINITION,
               {L"Group Indicator", L"Group Terminator", L"Tag Data Separator", L"Tag Length",
                L"Data Element Separation", L"Length Of Encoded Length", L"Extra Chars In Encoded Length",
                L"Delimiter", L"Suppress Absent Element Delimiter", L"Observe Element Length"});
        // Names such as Tag, Length and Precision are listed here as well as under the tag
        // definition, since each kind of definition has its own list.
        n->add(STD_SMD_STRUCTURE_ELEMENT_DEFINITION,
               {L"Repeating Element Delimiter", L"Length Reference", L"Tag", L"Length", L"Justification",
                L"Padding Character", L"Interpret Element Value", L"Virtual Decimal Point", L"Precision",
                L"Format", L"Sign Orientation", L"Positive Sign", L"Negative Sign", L"Data Pattern",
                L"Physical Type"});
        return n;
    }();
    return *names;
}

DictBuilder lumoDictBuilder(const wchar_t* wireFormatId, int64_t messagingStandard)
{
    DictBuilder b(wireFormatId, lumoPropertyNames());
    b.messageSetProperty(L"Messaging Standard", messagingStandard);
    b.messageSetProperty(L"Default CCSID", 1208);
    // A plain 0 is also a null pointer constant and could match a pointer parameter; int64_t{0}
    // can only be a number, of the same type as messagingStandard.
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
    return b;
}
