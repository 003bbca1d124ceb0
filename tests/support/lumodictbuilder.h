// Lumo dictionaries for tests: a dictionary builder that knows the property
// names of the Lumo descriptor's binders, so that a misspelt name fails in
// the test that writes it.
//
//   DictBuilder b = lumoDictBuilder();
//   int32_t body = b.complexType(L"Body");
//   b.typeProperty(body, L"Data Element Separation", TAGGED_DELIMITED);
//   b.typeProperty(body, L"Tag Length", 3);
//
// The separation, interpret-element-value and bitstream-test codes are the
// enumerations of lumodictdefs.h.
#ifndef LUMODICTBUILDER_H
#define LUMODICTBUILDER_H

#include "dictbuilder.h"

// The names the Lumo binders bind: message set, element, type and member
// tables.
const DictPropertyNames& lumoPropertyNames();

// A builder for the wire format, its Lumo names checked, with the four
// message-set columns every Lumo dictionary carries: "Messaging Standard"
// (as given), "Default CCSID" 1208, "Trim Fix Len String" 0, "Tag Length" 0.
// A later value of the same property replaces these.
DictBuilder lumoDictBuilder(const wchar_t* wireFormatId = L"TDS1", int64_t messagingStandard = 0);

#endif
