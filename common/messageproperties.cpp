/*
 * Fetches a message property as a 64-bit integer and decodes it into a code page number, a byte
 * order, a number format or a flag. The message functions fetch and then decode, while the
 * decoders also work alone on a value already read. Null message information takes the same path
 * as an absent property.
 */
#include "messageproperties.h"

const unsigned short MESSAGE_PROPERTY_CCSID[] = {'c', 'c', 's', 'i', 'd', 0};
const unsigned short MESSAGE_PROPERTY_ENCODING[] = {'e', 'n', 'c', 'o', 'd', 'i', 'n', 'g', 0};
const unsigned short MESSAGE_PROPERTY_SUB_TREE_BIT_STREAM[] = {'s', 'u', 'b', 'T', 'r', 'e', 'e', 'B', 'i',
                                                               't', 'S', 't', 'r', 'e', 'a', 'm', 0};

int64_t messagePropertyAsInteger(const MessageInfo* info, const unsigned short* key)
{
    return info ? info->getPropertyAsInteger(key) : MessageInfo::ABSENT;
}

int32_t ccsidFromProperty(int64_t value)
{
    if (!isMessagePropertyPresent(value)) return 1208;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// For example 273 is 0x111, so its low four bits are 1 and the result is 2; 546 is 0x222 and gives
// 1.
int32_t endianFromEncoding(int64_t value) { return (value & 0xF) == 1 ? 2 : 1; }

char floatFormatFromEncoding(int64_t value) { return (value & 0xF00) == 0x300 ? 'S' : 'I'; }

char packedOrderFromEncoding(int64_t value) { return (value & 0xF0) == 0x10 ? 'B' : 'L'; }

bool subTreeFromProperty(int64_t value) { return value > 0; }

int32_t messageCcsid(const MessageInfo* info)
{
    return ccsidFromProperty(messagePropertyAsInteger(info, MESSAGE_PROPERTY_CCSID));
}

int32_t messageEndian(const MessageInfo* info)
{
    return endianFromEncoding(messagePropertyAsInteger(info, MESSAGE_PROPERTY_ENCODING));
}

bool messageSubTreeMode(const MessageInfo* info)
{
    return subTreeFromProperty(messagePropertyAsInteger(info, MESSAGE_PROPERTY_SUB_TREE_BIT_STREAM));
}
