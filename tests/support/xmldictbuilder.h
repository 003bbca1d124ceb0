// XML dictionaries for tests: a dictionary builder in the XML layout (table
// 0 xmlElementNameToTagIndex, the standard tables shifted by one) that knows
// the property names of the XML descriptor's binders, so that a misspelt
// name fails in the test that writes it.
//
//   DictBuilder b = xmlDictBuilder();
//   int32_t str = b.simpleType(L"string", LT_STRING);
//   int32_t f = b.element(L"F", str);
//   b.tagProperty(f, L"XML Name", L"F");
//   b.messageSetProperty(L"Root Tag Name", L"Envelope");
#ifndef XMLDICTBUILDER_H
#define XMLDICTBUILDER_H

#include "dictbuilder.h"

// The names the XML binders bind: message set, element, member and
// namespace tables.
const DictPropertyNames& xmlPropertyNames();

// A builder of the XML layout for the wire format, its XML names checked.
DictBuilder xmlDictBuilder(const wchar_t* wireFormatId = L"XML1");

#endif
