// How the host's stand-in prints texts, values and exceptions: one line per
// item, and texts quoted and escaped so that two different texts never print
// alike.
#ifndef HOSTTEXT_H
#define HOSTTEXT_H

#include "pwfdata.h"
#include "vornexception.h"

#include <cstdint>
#include <string>

// The units in double quotes: quote and backslash escaped (\" and \\),
// \n, \r and \t, other control characters and every surrogate that is not
// half of a pair as \uXXXX (upper-case hex); everything else as UTF-8.
std::string quotedText(const unsigned short* units, size_t count);
// The same, appended to out.
void appendQuotedText(std::string& out, const unsigned short* units, size_t count);
inline std::string quotedText(const VornWstring& text) { return quotedText(text.c_str(), text.length()); }
// The same for UTF-8 text (bytes that are not UTF-8 as \xXX).
std::string quotedUtf8(const std::string& text);

// A typed value: strings and decimals as their kind and the quoted text
// (string:"a b", decimal:"1.50"), binary data as hex (binary:0A1B), a null
// as null(type), any other kind as PWFData::debugText gives it.
std::string valueText(const PWFData& value);
// The same, appended to out.
void appendValueText(std::string& out, const PWFData& value);

// Looks up the message key of a number; null when it has none.
typedef const char* (*MessageKeyLookup)(uint32_t number);

// An exception with everything it carries, one line per record, nested
// records below their parent, indented by two spaces a level:
//   0xC00015B1 CP_CONV_INVALID_BYTES in TextBufferReader::getCharacter (textbufferreader:97): "Invalid data for code page", "1208", "1"
// The key is printed when lookup knows the number.
std::string exceptionText(const VornLog::ComplexItem& item, MessageKeyLookup lookup = nullptr);

#endif
