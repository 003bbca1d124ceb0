/*
 * Defines the fixed strings for XML markup, namespace URIs, schema type names and boolean values
 * as shared wide-string constants, each built once by passing a wide literal through
 * convertString. They are initialized at run time, in the order written here, so a static object
 * in another source file can't count on them being ready in its own constructor. A namespace-scope
 * const is local to its file unless an earlier declaration says extern, so the include must stay
 * ahead of the definitions.
 */
#include "xmlconstants.h"

#ifndef VORN_XML_URI_PREFIX
// Used only when the build has not already defined the macro; a replacement must also be a wide
// literal, as it goes straight to convertString.
#define VORN_XML_URI_PREFIX L"http://www.zdl.invalid/"
#endif

const VornWstring XML_COLON_STR = convertString(L":");
const VornWstring XML_FORWARDSLASH_STR = convertString(L"/");
const VornWstring XML_GREATERTHAN_STR = convertString(L">");
const VornWstring XML_LESSTHAN_STR = convertString(L"<");
const VornWstring XML_SPACE_STR = convertString(L" ");
const VornWstring XML_EQUAL_STR = convertString(L"=");
const VornWstring XML_DOUBLEQUOTE_STR = convertString(L"\"");
const VornWstring XML_SINGLEQUOTE_STR = convertString(L"'");
const VornWstring XML_NEWLINE_STR = convertString(L"\n");
// Serves as the whole attribute name for a default namespace, and as the prefix in a declaration
// such as xmlns:p.
const VornWstring XML_NAMESPACEATTR_STR = convertString(L"xmlns");
const VornWstring PWF_ATTRIBUTE_MARKER_STR = convertString(L"@");
const VornWstring ZDL_NAMESPACEATTR_PREFIX = convertString(VORN_XML_URI_PREFIX);
const VornWstring XML_VERSION_1_0 = convertString(L"1.0");
const VornWstring ZDL_COMMENT_START = convertString(L"ZDL Generated XML Output on :");
const VornWstring defaultBoolTrueValue = convertString(L"true");
const VornWstring defaultBoolFalseValue = convertString(L"false");
const VornWstring defaultBoolOneValue = convertString(L"1");
const VornWstring defaultBoolZeroValue = convertString(L"0");

const VornWstring XML_FORMAT_NAME = convertString(L"XML");
// Text, not a number: the leading zeros count, so "1" would not compare equal.
const VornWstring XML_FORMAT_LEVEL = convertString(L"001");

// Namespace names are compared character by character, so this one's trailing slash matters, as
// does its absence from the next two.
const VornWstring XML_XMLNS_NAMESPACE_URI = convertString(L"http://www.w3.org/2000/xmlns/");
const VornWstring XML_XSI_NAMESPACE_URI = convertString(L"http://www.w3.org/2001/XMLSchema-instance");
const VornWstring XML_XSD_NAMESPACE_URI = convertString(L"http://www.w3.org/2001/XMLSchema");
const VornWstring XML_SOAP_ENCODING_URI = convertString(L"http://www.w3.org/2001/12/soap-encoding");
const VornWstring XML_SOAP_ENVELOPE_URI = convertString(L"http://www.w3.org/2001/12/soap-envelope");

// Local names only; the prefix is whatever the document binds to the namespace.
const VornWstring XML_XSI_SCHEMALOCATION_STR = convertString(L"schemaLocation");
const VornWstring XML_XSI_NONAMESPACESCHEMALOCATION_STR = convertString(L"noNamespaceSchemaLocation");
const VornWstring XML_XSI_NIL_STR = convertString(L"nil");
const VornWstring XML_XSI_TYPE_STR = convertString(L"type");
const VornWstring XML_SOAP_ENCODINGSTYLE_STR = convertString(L"encodingStyle");

// Schema type names are case-sensitive, so "datetime" would not match "dateTime".
const VornWstring XML_XSD_STRING_STR = convertString(L"string");
const VornWstring XML_XSD_LONG_STR = convertString(L"long");
const VornWstring XML_XSD_UNSIGNEDLONG_STR = convertString(L"unsignedLong");
const VornWstring XML_XSD_DECIMAL_STR = convertString(L"decimal");
const VornWstring XML_XSD_DATETIME_STR = convertString(L"dateTime");
const VornWstring XML_XSD_DATE_STR = convertString(L"date");
const VornWstring XML_XSD_TIME_STR = convertString(L"time");
const VornWstring XML_XSD_BOOLEAN_STR = convertString(L"boolean");
const VornWstring XML_XSD_HEXBINARY_STR = convertString(L"hexBinary");
const VornWstring XML_XSD_DURATION_STR = convertString(L"duration");
const VornWstring XML_XSD_DOUBLE_STR = convertString(L"double");
