/*
 * Keeps one constant table that ties each message number to its key and first text, and searches
 * it from either side. Both lookups walk the table from the top and return a pointer to the first
 * row that matches, or null when none does. The pointer leads into the table itself, so a caller
 * reads through it and never frees it. Nothing here changes at run time, so the lookups may be
 * called in any order; the order of the rows matters only where two of them share a number.
 */
#include "vornmessages.h"

#include <cstring>

namespace {
// The key text is the constant's name as spelled in the row: CP_MEM_ALLOC_ERROR gives the number
// 0x4000153B and the key "CP_MEM_ALLOC_ERROR". Renaming a constant therefore changes the key that
// vornMessageForKey finds.
#define VORN_MESSAGE(KEY, TEXT) {KEY, #KEY, TEXT}
// Numbers that have no message key: thrown without a "Throwing exception"
// record, or written as user trace only.
#define VORN_UNKEYED(NUMBER, TEXT) {NUMBER, "", TEXT}
// A constant added to the header without a row here has no message, and both lookups return null
// for it. Of two rows with the same number, the upper one wins in the search by number, so moving
// rows can change its answer. QUILL_MEMORY_ERROR holds its own copy of its row's key and text, so
// an edit to that row does not reach it.
const VornMessage kMessages[] = {
    VORN_MESSAGE(CP_LUMO_PARSER_ERROR, "Lumo General Error"),
    VORN_MESSAGE(CP_LUMO_NO_MSGID_ERROR, "No Message Id Received"),
    VORN_MESSAGE(CP_LUMO_NOT_ENOUGH_DATA_ERROR, "Not enough data in bitstream"),
    VORN_MESSAGE(CP_LUMO_CANT_FIND_MSG_KEY_ERROR, "Can't find Message Key in the dictionary"),
    VORN_MESSAGE(CP_LUMO_NO_MSG_ID_ERROR,
                 "No Message Key or Message Identity specified in Bitstream or Message Path defined"),
    VORN_MESSAGE(CP_LUMO_BAD_BOOL_VAL, "Boolean value in bitstream does not match either Ture or False Rep"),
    VORN_MESSAGE(CP_LUMO_NOT_LUMO_DICTIONARY_ERROR, "The dictionary cannot be used by the Lumo plug-in"),
    VORN_MESSAGE(CP_LUMO_DESC_NOT_LOADED, "An attempt was made to parse/write but no descriptor was loaded for the Lumo worker"),
    VORN_MESSAGE(CP_LUMO_PARSER_NOT_INIT_ERROR, "Parser not Initialised"),
    VORN_UNKEYED(CP_LUMO_BAD_DICT_INDEX, "Bad Dictionary Index"),
    VORN_MESSAGE(CP_LUMO_INTERNAL_ERROR, ""),
    VORN_MESSAGE(CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory"),
    VORN_MESSAGE(CP_LUMO_WRITER_DATALENGTH_INCORRECT, "A string data item is too long for a fixed length field"),
    VORN_MESSAGE(CP_LUMO_MISSING_GROUP_IND_ERROR, "Missing a group indicator for complex type or group"),
    VORN_MESSAGE(CP_LUMO_PARSER_NO_CONTEXT_ERROR, "Lumo parsing error while starting parse (in parseFirst)"),
    VORN_MESSAGE(CP_LUMO_INVALID_LEN_ERROR, "Invalid Length associated with element"),
    VORN_MESSAGE(CP_LUMO_WRITER_ERROR, "Lumo writing error"),
    VORN_MESSAGE(CP_LUMO_LENGTH_REF_CHOICE_ERROR, ""),
    VORN_MESSAGE(CP_LUMO_ELEMENT_SEP_ERROR, "Element separation technique is not valid"),
    VORN_MESSAGE(CP_LUMO_INVALID_DATA_PATTERN_ERROR, "Hexadecimal value in pattern contains invalid characters."),
    VORN_MESSAGE(CP_LUMO_EXTRA_ELEMENT_DATA, "Element data is longer than required by the model"),
    VORN_MESSAGE(CP_LUMO_EMPTY_MANDATORY_ELT_ERROR, "Mandatory element has no value or default value assigned"),
    VORN_MESSAGE(CP_LUMO_UNDEFINED_MESSAGE_ERROR, "Incoming message not defined."),
    VORN_MESSAGE(CP_LUMO_TOO_MANY_CHOICE_SIBLINGS, "More than one choice selection has been defined"),
    VORN_MESSAGE(CP_LUMO_AL3_INVALID_REPEAT_ELEMENT, ""),
    VORN_MESSAGE(CP_LUMO_INVALID_LIST_TYPE,
                 "Element is based on a list type. The Lumo format does not support list types."),
    VORN_MESSAGE(CP_LUMO_TOO_MANY_MESSAGES, "More than one message is present in a message type"),
    VORN_MESSAGE(CP_LUMO_UNDEF_RPTS_CHOICE_ERROR, ""),
    VORN_MESSAGE(CP_LUMO_INVALID_UNION_TYPE,
                 "Element is based on a Union type. The Lumo format does not support Union types."),
    VORN_MESSAGE(CP_INTERNAL_ERROR, "RUR Internal Error"),
    VORN_MESSAGE(CP_DICTIONARY_ERROR, "Tried to get a value from the dictionary with an invalid type"),
    VORN_MESSAGE(CP_LUMO_INVALID_HL7_FS_ERROR, "Invalid length for HL7 field separator - must be exactly 1 character"),
    VORN_MESSAGE(CP_LUMO_INVALID_HL7_MSH_ERROR,
                 "Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters"),
    VORN_MESSAGE(CP_LUMO_INVALID_ESCAPE_CHARACTER,
                 "Invalid length for escape character - escape character can only be one character in length"),
    VORN_MESSAGE(CP_LUMO_MARKUP_MISSING, "Missing markup following a complex child or group"),
    VORN_UNKEYED(CP_LUMO_SELF_DEFINED_ELEMENT_WARNING,
                 "Self-defined element found in a separation type that cannot take self-defining elements."),
    VORN_MESSAGE(CP_LUMO_ZERO_LENGTH_UNBOUNDED,
                 "An element or group with length zero that repeats an unbounded number of times has been found."),
    VORN_MESSAGE(CP_QUILL_INTERNAL_ERROR, "Quill Internal Error"),
    VORN_MESSAGE(E_RekP_REKQuillGeneralError, "Quill General Error"),
    VORN_MESSAGE(CP_QUILL_INVALID_BOOLEAN_VALUE, "Quill invalid boolean value"),
    VORN_MESSAGE(CP_QUILL_PARSE_ERROR, "Quill Parsing error"),
    VORN_MESSAGE(E_RekP_REKQuillReadBitstreamError, "Quill Read Bitsteam Error"),
    VORN_MESSAGE(E_RekP_REKQuillMsgIdNotInQuillFile, "Message Id not in Quill File"),
    VORN_MESSAGE(E_RekP_REKQuillReadBufferOverflow, "Quill Read Buffer Overflow"),
    VORN_MESSAGE(E_RekP_REKQuillInvalidBuffer, "Quill Invalid Buffer"),
    VORN_MESSAGE(CP_QUILL_CHOICE_ELEMENT_NOT_ALLOWED, "Quill Choice Element Not Allowed"),
    VORN_MESSAGE(CP_QUILL_DESC_NOT_LOADED,
                 "An Attempt was made to parse/write but no descriptor was loaded for the Quill worker"),
    VORN_MESSAGE(CP_QUILL_RPT_EOFBITSTRM_PARSE_ERROR, "Quill Repeat to End Of Bitstream parsing error."),
    VORN_MESSAGE(CP_QUILL_FIELD_REFERENCE_ERROR, "Target of Length/Repeat Reference not found."),
    VORN_MESSAGE(CP_QUILL_FIELD_REFERENCE_VALUE_ERROR, "Value of Target of Length/Repeat Reference is invalid."),
    VORN_MESSAGE(E_RekP_REKQuillDataOverflow, "Quill Data Overflow Error"),
    VORN_MESSAGE(E_RekP_REKInvalidQuillData, "Invalid Quill Data"),
    VORN_MESSAGE(CP_QUILL_TREE_MESSAGE_MISMATCH, "Quill Logical Tree - Message Definition Mismatch"),
    VORN_MESSAGE(CP_QUILL_WRITE_ERROR, "Quill Writing error"),
    VORN_MESSAGE(CP_QUILL_NULL_BINARY_NOT_SUPPORTED, "NULL binary data type not supported"),
    VORN_MESSAGE(CP_QUILL_CANNOT_ASSIGN_NULL_VALUE,
                 "Cannot assign ZDL-defined null value. Nulls not allowed for this element."),
    VORN_MESSAGE(CP_QUILL_NULL_VALUE_NOT_SET, "Null value not specified."),
};
#undef VORN_MESSAGE
#undef VORN_UNKEYED
}  // namespace

// Compares whole keys with strcmp, so case counts and a part of a key finds nothing.
const VornMessage* vornMessageForKey(const char* key)
{
    for (const VornMessage& m : kMessages) {
        // A null key fails the first test on every row and ends in null. The second test passes
        // over rows without a key; without it an empty key would match the first of them,
        // CP_LUMO_BAD_DICT_INDEX.
        if (key && m.key[0] && std::strcmp(m.key, key) == 0) return &m;
    }
    return nullptr;
}

// Finds rows without a key as well: 0x40001538 gives the "Bad Dictionary Index" row, whose key is
// empty, so a caller must be ready for an empty key in a row that was found.
const VornMessage* vornMessageForNumber(uint32_t number)
{
    // The loop variable has to stay a reference: its address is returned, and the address of a
    // copy would dangle once the function ends.
    for (const VornMessage& m : kMessages) {
        // CP_LUMO_DESC_NOT_LOADED and CP_LUMO_PARSER_NOT_INIT_ERROR are both 0x40001537. The first
        // stands higher in the table, so this number gives its text, and the other row can be
        // reached by key only.
        if (m.number == number) return &m;
    }
    return nullptr;
}
