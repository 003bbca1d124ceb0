// Message numbers with their keys and first texts.
//
// 0x400015xx: internal errors, errors of use and resource failures;
// 0xC00015xx: errors in the data, the dictionary and the service strings;
// 0x800015E5: the one user-trace warning; 0xC000157E / 0xC000158E: the
// internal and wrong-type errors of the common containers. The Quill plug-in
// numbers every failure, internal ones included, 0xC00014xx / 0xC00015xx.
#ifndef VORNMESSAGES_H
#define VORNMESSAGES_H

#include <cstdint>

#include "dictmessages.h"  // CP_INTERNAL_ERROR, CP_DICTIONARY_ERROR

constexpr uint32_t CP_LUMO_PARSER_ERROR = 0x4000152D;
constexpr uint32_t CP_LUMO_NO_MSGID_ERROR = 0x40001530;
constexpr uint32_t CP_LUMO_NOT_ENOUGH_DATA_ERROR = 0xC0001532;
constexpr uint32_t CP_LUMO_CANT_FIND_MSG_KEY_ERROR = 0xC0001533;
constexpr uint32_t CP_LUMO_NO_MSG_ID_ERROR = 0xC0001534;
constexpr uint32_t CP_LUMO_BAD_BOOL_VAL = 0xC0001535;
// A dictionary built for another plug-in (its tables are not a standard
// dictionary's).
constexpr uint32_t CP_LUMO_NOT_LUMO_DICTIONARY_ERROR = 0xC0001536;
constexpr uint32_t CP_LUMO_DESC_NOT_LOADED = 0x40001537;
constexpr uint32_t CP_LUMO_PARSER_NOT_INIT_ERROR = 0x40001537;
constexpr uint32_t CP_LUMO_BAD_DICT_INDEX = 0x40001538;  // thrown without a key
constexpr uint32_t CP_LUMO_INTERNAL_ERROR = 0x4000153A;
constexpr uint32_t CP_MEM_ALLOC_ERROR = 0x4000153B;
constexpr uint32_t CP_LUMO_WRITER_DATALENGTH_INCORRECT = 0x4000153C;
constexpr uint32_t CP_LUMO_MISSING_GROUP_IND_ERROR = 0xC000153D;
constexpr uint32_t CP_LUMO_PARSER_NO_CONTEXT_ERROR = 0xC0001545;
constexpr uint32_t CP_LUMO_INVALID_LEN_ERROR = 0xC0001546;
constexpr uint32_t CP_LUMO_WRITER_ERROR = 0x40001547;
constexpr uint32_t CP_LUMO_LENGTH_REF_CHOICE_ERROR = 0xC0001548;
constexpr uint32_t CP_LUMO_ELEMENT_SEP_ERROR = 0xC0001549;
constexpr uint32_t CP_LUMO_INVALID_DATA_PATTERN_ERROR = 0xC000154A;
constexpr uint32_t CP_LUMO_EXTRA_ELEMENT_DATA = 0xC000154B;
constexpr uint32_t CP_LUMO_EMPTY_MANDATORY_ELT_ERROR = 0xC000154C;
constexpr uint32_t CP_LUMO_UNDEFINED_MESSAGE_ERROR = 0xC000154D;
constexpr uint32_t CP_LUMO_TOO_MANY_CHOICE_SIBLINGS = 0xC000154E;
constexpr uint32_t CP_LUMO_AL3_INVALID_REPEAT_ELEMENT = 0xC000154F;
constexpr uint32_t CP_LUMO_INVALID_LIST_TYPE = 0xC0001550;
constexpr uint32_t CP_LUMO_TOO_MANY_MESSAGES = 0xC0001551;
constexpr uint32_t CP_LUMO_UNDEF_RPTS_CHOICE_ERROR = 0xC0001552;
constexpr uint32_t CP_LUMO_INVALID_UNION_TYPE = 0xC0001553;
constexpr uint32_t CP_LUMO_INVALID_HL7_FS_ERROR = 0xC00015E1;
constexpr uint32_t CP_LUMO_INVALID_HL7_MSH_ERROR = 0xC00015E2;
constexpr uint32_t CP_LUMO_INVALID_ESCAPE_CHARACTER = 0xC00015E3;
constexpr uint32_t CP_LUMO_MARKUP_MISSING = 0xC00015E4;
constexpr uint32_t CP_LUMO_SELF_DEFINED_ELEMENT_WARNING = 0x800015E5;  // user trace, not thrown
constexpr uint32_t CP_LUMO_ZERO_LENGTH_UNBOUNDED = 0xC00015E6;

constexpr uint32_t CP_QUILL_INTERNAL_ERROR = 0xC00014E2;
constexpr uint32_t E_RekP_REKQuillGeneralError = 0xC000142F;
constexpr uint32_t CP_QUILL_INVALID_BOOLEAN_VALUE = 0xC0001432;
constexpr uint32_t CP_QUILL_PARSE_ERROR = 0xC0001433;
constexpr uint32_t E_RekP_REKQuillReadBitstreamError = 0xC0001434;
constexpr uint32_t E_RekP_REKQuillMsgIdNotInQuillFile = 0xC000143C;
constexpr uint32_t E_RekP_REKQuillReadBufferOverflow = 0xC000143D;
constexpr uint32_t E_RekP_REKQuillInvalidBuffer = 0xC000143F;
constexpr uint32_t CP_QUILL_CHOICE_ELEMENT_NOT_ALLOWED = 0xC00014E1;
constexpr uint32_t CP_QUILL_DESC_NOT_LOADED = 0xC00014E5;
constexpr uint32_t CP_QUILL_RPT_EOFBITSTRM_PARSE_ERROR = 0xC0001556;
constexpr uint32_t CP_QUILL_FIELD_REFERENCE_ERROR = 0xC0001558;
constexpr uint32_t CP_QUILL_FIELD_REFERENCE_VALUE_ERROR = 0xC0001559;
constexpr uint32_t E_RekP_REKQuillDataOverflow = 0xC0001430;
constexpr uint32_t E_RekP_REKInvalidQuillData = 0xC0001435;
constexpr uint32_t CP_QUILL_TREE_MESSAGE_MISMATCH = 0xC00014E0;
constexpr uint32_t CP_QUILL_WRITE_ERROR = 0xC00014E6;
constexpr uint32_t CP_QUILL_NULL_BINARY_NOT_SUPPORTED = 0xC00014F0;
constexpr uint32_t CP_QUILL_CANNOT_ASSIGN_NULL_VALUE = 0xC0001555;
constexpr uint32_t CP_QUILL_NULL_VALUE_NOT_SET = 0xC0001557;

struct VornMessage {
    uint32_t number;
    const char* key;   // empty for the numbers that have no key
    const char* text;  // first text; empty where a message has inserts only
};

// The message with this key, or null.
const VornMessage* vornMessageForKey(const char* key);
// The first message with this number, or null.
const VornMessage* vornMessageForNumber(uint32_t number);

#endif
