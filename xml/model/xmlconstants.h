// The texts the XML plug-in spells its markup, namespace names and default
// values with. Each is built once when the library is loaded and only read
// afterwards; static destructors release them when it is unloaded. None of
// them may be read by another static initialiser.
#ifndef XMLCONSTANTS_H
#define XMLCONSTANTS_H

#include "vornwstring.h"

// Markup.
extern const VornWstring XML_COLON_STR;          // ":"
extern const VornWstring XML_FORWARDSLASH_STR;   // "/"
extern const VornWstring XML_GREATERTHAN_STR;    // ">"
extern const VornWstring XML_LESSTHAN_STR;       // "<"
extern const VornWstring XML_SPACE_STR;          // " "
extern const VornWstring XML_EQUAL_STR;          // "="
extern const VornWstring XML_DOUBLEQUOTE_STR;    // U+0022
extern const VornWstring XML_SINGLEQUOTE_STR;    // "'"
extern const VornWstring XML_NEWLINE_STR;        // U+000A
extern const VornWstring XML_NAMESPACEATTR_STR;  // "xmlns"
// Marks a self-defined attribute in an element name handed to the host.
extern const VornWstring PWF_ATTRIBUTE_MARKER_STR;  // "@"
// The URI prefix (ending in "/") of the namespace names the writer makes up,
// and of the DOCTYPE system identifier of a dictionary converted from
// another format. A deployment setting: VORN_XML_URI_PREFIX at build time.
extern const VornWstring ZDL_NAMESPACEATTR_PREFIX;
// Default version of the XML declaration.
extern const VornWstring XML_VERSION_1_0;  // "1.0"
// Start of the comment the writer puts before the root element.
extern const VornWstring ZDL_COMMENT_START;  // "ZDL Generated XML Output on :"
// Boolean texts.
extern const VornWstring defaultBoolTrueValue;   // "true"
extern const VornWstring defaultBoolFalseValue;  // "false"
extern const VornWstring defaultBoolOneValue;    // "1"
extern const VornWstring defaultBoolZeroValue;   // "0"

// The plug-in's one format and its interface level.
extern const VornWstring XML_FORMAT_NAME;   // "XML"
extern const VornWstring XML_FORMAT_LEVEL;  // "001"

// Namespace names.
extern const VornWstring XML_XMLNS_NAMESPACE_URI;  // bound to the xmlns prefix, trailing "/"
extern const VornWstring XML_XSI_NAMESPACE_URI;    // XML Schema instance (2001)
extern const VornWstring XML_XSD_NAMESPACE_URI;    // XML Schema (2001)
extern const VornWstring XML_SOAP_ENCODING_URI;    // SOAP 1.2 draft of December 2001
extern const VornWstring XML_SOAP_ENVELOPE_URI;

// Attribute names of the schema-instance and SOAP namespaces.
extern const VornWstring XML_XSI_SCHEMALOCATION_STR;             // "schemaLocation"
extern const VornWstring XML_XSI_NONAMESPACESCHEMALOCATION_STR;  // "noNamespaceSchemaLocation"
extern const VornWstring XML_XSI_NIL_STR;                        // "nil"
extern const VornWstring XML_XSI_TYPE_STR;                       // "type"
extern const VornWstring XML_SOAP_ENCODINGSTYLE_STR;             // "encodingStyle"

// Built-in schema type names.
extern const VornWstring XML_XSD_STRING_STR;    // "string"
extern const VornWstring XML_XSD_LONG_STR;      // "long"
extern const VornWstring XML_XSD_UNSIGNEDLONG_STR; // "unsignedLong"
extern const VornWstring XML_XSD_DECIMAL_STR;   // "decimal"
extern const VornWstring XML_XSD_DATETIME_STR;  // "dateTime"
extern const VornWstring XML_XSD_DATE_STR;      // "date"
extern const VornWstring XML_XSD_TIME_STR;      // "time"
extern const VornWstring XML_XSD_BOOLEAN_STR;   // "boolean"
extern const VornWstring XML_XSD_HEXBINARY_STR; // "hexBinary"
extern const VornWstring XML_XSD_DURATION_STR;  // "duration"
extern const VornWstring XML_XSD_DOUBLE_STR;    // "double"

#endif
