// Message numbers of the dictionary classes.
#ifndef DICTMESSAGES_H
#define DICTMESSAGES_H

#include <cstdint>

// A dictionary index out of range (also the internal error of the plug-ins).
constexpr uint32_t CP_INTERNAL_ERROR = 0xC000157E;
// A dictionary value of a type that has no value form.
constexpr uint32_t CP_DICTIONARY_ERROR = 0xC000158E;

// A serialised dictionary that cannot be loaded. Each names what is wrong;
// the loader leaves the descriptor empty.
constexpr uint32_t DICT_LOAD_TRUNCATED = 0xC0001690;          // the buffer ends inside an item
constexpr uint32_t DICT_LOAD_BAD_HEADER = 0xC0001691;         // wrong magic word or format version
constexpr uint32_t DICT_LOAD_BAD_TABLE_NUMBER = 0xC0001692;   // no such table, or a table given twice
constexpr uint32_t DICT_LOAD_BAD_ENTRY_SIZE = 0xC0001693;     // entry size 0, too large, or refused
constexpr uint32_t DICT_LOAD_BAD_ROW_COUNT = 0xC0001694;      // rows that do not fit, or a column of another count
constexpr uint32_t DICT_LOAD_BAD_COLUMN_OFFSET = 0xC0001695;  // a value offset outside its column's block
constexpr uint32_t DICT_LOAD_UNTERMINATED_TEXT = 0xC0001696;  // a text without its 0 unit
constexpr uint32_t DICT_LOAD_BAD_COLUMN_TYPE = 0xC0001697;    // a column that is neither text nor integer
constexpr uint32_t DICT_LOAD_TRAILING_DATA = 0xC0001698;      // bytes after the last item

#endif
