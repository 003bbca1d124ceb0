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

#endif
