// Message numbers of the XML plug-in. Every failure it raises is numbered,
// internal ones included; the common internal error (a dictionary index out
// of range, a call out of order) is CP_INTERNAL_ERROR of the dictionary
// classes.
#ifndef XMLMESSAGES_H
#define XMLMESSAGES_H

#include <cstdint>

#include "dictmessages.h"  // CP_INTERNAL_ERROR, CP_DICTIONARY_ERROR

// An internal error of the XML plug-in: a dictionary lookup without a result,
// an unknown logical type, a feature this build does not have.
constexpr uint32_t CP_XML_INTERNAL_ERROR = 0xC0001519;

// Parse side.
// A report of the XML parser (warnings included), or a failure of the
// parser's own objects.
constexpr uint32_t CP_XML_XERCES_PARSER_EXCEPTION = 0xC00013FD;
// A text that the type of its definition cannot read.
constexpr uint32_t CP_XML_DATA_READ_CONVERSION_ERROR = 0xC000151C;
// Character data directly inside a skipped root tag.
constexpr uint32_t CP_XML_ROOTELEMENT_DATA_ERROR = 0xC000151E;
// A union value that none of the union's member types reads.
constexpr uint32_t CP_XML_UNRESOLVED_UNION_ERROR = 0xC0001522;
// A list member of a union whose value is itself an item of a list.
constexpr uint32_t CP_XML_LIST_OF_LIST_NOT_ALLOWED = 0xC0001523;

// Write side.
// A node the writer cannot write: an unparsed bit stream, or a node the
// dictionary defines by nothing.
constexpr uint32_t CP_XML_WRITING_UNPARSED_BUFFER_ERROR = 0xC000151A;
// An element or attribute with a namespace in a message set without
// namespaces.
constexpr uint32_t CP_XML_ELEM_NAMESPACE_NOT_ALLOWED = 0xC000151F;
constexpr uint32_t CP_XML_ATTR_NAMESPACE_NOT_ALLOWED = 0xC0001520;
// User trace (no key): a worker set up without a dictionary.
constexpr uint32_t CP_XML_NO_DICTIONARY_WARNING = 0xC0001521;
// A text the written document cannot carry where it stands: a character its
// XML version does not allow (or, in a DOCTYPE identifier, allows only as a
// reference), a DOCTYPE identifier no quote can enclose, a list item that
// would not read back as one item (empty, or holding a space).
constexpr uint32_t CP_XML_INVALID_OUTPUT_TEXT = 0xC0001524;
// An element with two attributes of one name (namespace and local name),
// which no reader takes.
constexpr uint32_t CP_XML_DUPLICATE_ATTRIBUTE = 0xC0001525;
// An attribute name that a reader refuses or takes for something else: one
// that is not an XML name, and in a message set with namespaces one with a
// colon (":b", "a:b") and "xmlns", a namespace declaration there.
constexpr uint32_t CP_XML_ATTR_NAME_NOT_ALLOWED = 0xC0001526;
// An element name that is not an XML name, or in a message set with
// namespaces one with a colon.
constexpr uint32_t CP_XML_ELEM_NAME_NOT_ALLOWED = 0xC0001527;
// A null value whose written form the parse, with the same dictionary, would
// not read back as a null: the element permits none, or its null encoding
// writes nothing read as a null where it stands.
constexpr uint32_t CP_XML_NULL_NOT_ALLOWED = 0xC0001528;

#endif
