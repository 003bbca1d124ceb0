/*
 * Gives tests a dictionary builder already switched to the XML layout and tied to a table of
 * property names, grouped by the kind of definition they belong to. The builders share that table,
 * which is made on the first call.
 */
#include "xmldictbuilder.h"

const DictPropertyNames& xmlPropertyNames()
{
    // The lambda runs once, on the first call, even when threads race for it. The table stays
    // allocated until the process ends, so a reference held by another static object remains valid
    // during shutdown.
    static const DictPropertyNames* const names = [] {
        DictPropertyNames* n = new DictPropertyNames;
        n->add(STD_MSGSET_DEFINITION,
               {L"Suppress XML Declaration", L"Standalone Document", L"Suppress DOCTYPE", L"Suppress XML Encoding",
                L"Suppress Timestamp Comment", L"DOCTYPE System ID", L"DOCTYPE Public ID", L"DOCTYPE Text",
                L"Root Tag Name", L"Enable Versioning Support", L"Boolean True Value", L"Boolean False Value",
                L"Encoding Null Num", L"Encoding Null Num Val", L"Encoding Null Non-num",
                L"Encoding Null Non-num Val", L"Default DateTime Format", L"Default Time Zone ID",
                L"Century Window", L"First Day of Week", L"First Week of Year", L"Allow Lenient Datetimes",
                L"Output xsi:type policy", L"XML Version Key", L"Preserve UTC Format"});
        n->add(STD_SMD_TAG_DEFINITION,
               {L"XML Name", L"DOCTYPE System ID", L"DOCTYPE Public ID", L"DOCTYPE Text", L"Root Tag Name",
                L"Render", L"ID Attribute Name", L"ID Attribute Namespace", L"ID Attribute Value", L"Encoding",
                L"Format", L"Schema Location", L"No Namespace Schema Location",
                L"Output Namespace Declaration Policy", L"Output xsi:type policy"});
        n->add(STD_SMD_STRUCTURE_ELEMENT_DEFINITION,
               {L"XML Name", L"Render", L"ID Attribute Name", L"ID Attribute Namespace", L"ID Attribute Value",
                L"Value Attribute Name", L"Value Attribute Namespace", L"Format", L"Encoding"});
        n->add(STD_SMD_NAMESPACE_DEFINITION, L"Preferred Prefix");
        return n;
    }();
    return *names;
}

DictBuilder xmlDictBuilder(const wchar_t* wireFormatId)
{
    DictBuilder b(wireFormatId, xmlPropertyNames());
    // The layout is set before the caller can add a type or element.
    b.xmlTables();
    return b;
}
