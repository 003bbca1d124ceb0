// The three message properties every worker reads, and how their values are
// decoded. Without message information every property counts as absent.
#ifndef MESSAGEPROPERTIES_H
#define MESSAGEPROPERTIES_H

#include "messageinfo.h"

#include <cstdint>

extern const unsigned short MESSAGE_PROPERTY_CCSID[];               // "ccsid"
extern const unsigned short MESSAGE_PROPERTY_ENCODING[];            // "encoding"
extern const unsigned short MESSAGE_PROPERTY_SUB_TREE_BIT_STREAM[];  // "subTreeBitStream"

// The property's value; MessageInfo::ABSENT when info is null or it is absent.
int64_t messagePropertyAsInteger(const MessageInfo* info, const unsigned short* key);
inline bool isMessagePropertyPresent(int64_t value) { return value != MessageInfo::ABSENT; }

// "ccsid": absent gives 1208; otherwise the low 32 bits.
int32_t ccsidFromProperty(int64_t value);
// "encoding": byte order 2 (big-endian) when the low four bits are 1,
// otherwise 1 (little-endian; also for an absent value).
int32_t endianFromEncoding(int64_t value);
// "encoding": float format 'S' when bits 8-11 are 3, otherwise 'I'.
char floatFormatFromEncoding(int64_t value);
// "encoding": packed-decimal sign order 'B' when bits 4-7 are 1, otherwise 'L'.
char packedOrderFromEncoding(int64_t value);
// "subTreeBitStream": sub-tree mode when the full 64-bit value is above 0.
bool subTreeFromProperty(int64_t value);

// The same read from the message information in one call.
int32_t messageCcsid(const MessageInfo* info);
int32_t messageEndian(const MessageInfo* info);
bool messageSubTreeMode(const MessageInfo* info);

#endif
