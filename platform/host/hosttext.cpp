/*
 * Turns UTF-16 texts, UTF-8 texts, typed values and exception records into printable text. Both
 * quoting routines use appendEscape, so quotes, backslashes and ASCII control characters come out
 * alike from either encoding. Strings and decimals go through the UTF-16 routine, the inserts of
 * an exception through the UTF-8 one. The append functions add to the caller's string and leave
 * what it already holds; quotedText, valueText and exceptionText start an empty string and call
 * them.
 */
#include "hosttext.h"

#include "vornwstring.h"

#include <charconv>
#include <cstdio>

namespace {

// Escapes one character; false when it needs no escape.
bool appendEscape(std::string& out, uint32_t c)
{
    char buf[8];
    switch (c) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default: break;
    }
    // A surrogate gets here only when unpaired, since appendQuotedText joins pairs first. No value
    // here exceeds 0xDFFF, so four digits are enough and the six characters with their terminator
    // fit buf.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
        std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
        out += buf;
        return true;
    }
    return false;
}

}  // namespace

void appendQuotedText(std::string& out, const unsigned short* units, size_t count)
{
    out += '"';
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        // Plain ASCII, the common case, goes straight through.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // stays single and is escaped. The increment consumes the low half: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        if (!appendEscape(out, c)) vornAppendUtf8(out, c);
    }
    out += '"';
}

std::string quotedText(const unsigned short* units, size_t count)
{
    std::string out;
    appendQuotedText(out, units, count);
    return out;
}

std::string quotedUtf8(const std::string& text)
{
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        // One UTF-8 sequence, checked: a byte that starts none is escaped.
        uint32_t c = p[i];
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The length is checked against the end before any continuation byte is read: a text
        // ending in C3 asks for two bytes, has one, and prints \xC3.
        bool valid = length > 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) valid = (p[i + k] & 0xC0) == 0x80;
        if (!valid) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
            // Only the bad byte is skipped, so the bytes after it are judged afresh: E2 41 prints
            // as \xE2 followed by A.
            ++i;
            continue;
        }
        // For a longer sequence c holds just the lead byte, not the character, so only single
        // bytes are offered for escaping.
        if (length == 1 && appendEscape(out, c)) {
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out + '"';
}

void appendValueText(std::string& out, const PWFData& value)
{
    // The common types are appended in place (a file-sized tree prints
    // millions of them), in the form PWFData::debugText gives.
    if (!value.isNull()) {
        // Holds the longest result below: 20 characters for a 64-bit integer, and 30 plus the
        // terminator for float:-1.7976931348623157e+308.
        char buf[32];
        switch (value.getDataLogicalType()) {
        case LT_STRING:
        case LT_DECIMAL:
            out += value.getDataLogicalType() == LT_STRING ? "string:" : "decimal:";
            appendQuotedText(out, value.getStringValue(), static_cast<size_t>(value.getStringLength()));
            return;
        case LT_INTEGER: {
            out += "integer:";
            // The signed getter saturates past 2^63 - 1, so unsigned values need their own.
            // to_chars writes no terminator; r.ptr marks the end.
            const std::to_chars_result r = value.isUnsigned()
                                               ? std::to_chars(buf, buf + sizeof buf, value.getUInt64Value())
                                               : std::to_chars(buf, buf + sizeof buf, value.getInt64Value());
            out.append(buf, r.ptr);
            return;
        }
        case LT_FLOAT:
            // Seventeen significant digits keep different finite doubles apart in print; 0.1
            // becomes float:0.10000000000000001.
            out.append(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "float:%.17g", value.getDoubleValue())));
            return;
        case LT_BOOLEAN: out += value.getBoolValue() ? "boolean:true" : "boolean:false"; return;
        case LT_BINARY: {
            static const char hex[] = "0123456789ABCDEF";
            out += "binary:";
            const unsigned char* bytes = value.getBinaryValue();
            // A null pointer or a length of 0 leaves just the prefix.
            for (int32_t i = 0; bytes && i < value.getDataLength(); ++i) {
                out += hex[bytes[i] >> 4];
                out += hex[bytes[i] & 15];
            }
            return;
        }
        default: break;
        }
    }
    // Null values and types without a case above end up here.
    out += value.debugText();
}

std::string valueText(const PWFData& value)
{
    std::string out;
    appendValueText(out, value);
    return out;
}

namespace {

void appendItem(std::string& out, const VornLog::ComplexItem& item, MessageKeyLookup lookup, int depth)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", item.messageNumber());
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += number;
    if (const char* key = lookup ? lookup(item.messageNumber()) : nullptr) {
        if (*key) out += std::string(" ") + key;
    }
    const char* function = item.functionNameString();
    const char* file = item.fileNameString();
    if (function && *function) out += std::string(" in ") + function;
    if (file && *file) out += " (" + std::string(file) + ":" + std::to_string(item.lineNumber()) + ")";
    std::vector<std::string> inserts = item.insertTexts();
    for (size_t i = 0; i < inserts.size(); ++i) out += (i ? ", " : ": ") + quotedUtf8(inserts[i]);
    out += '\n';
    // Nesting is built by catching and rethrowing, never deeper than a few
    // levels; the bound only keeps a malformed record from running away.
    if (depth >= 32) return;
    // The top record has depth 0, so at most 33 levels are printed. A null nested item is passed
    // over.
    for (int32_t i = 0; i < item.nestedItemCount(); ++i)
        if (const VornLog::ComplexItem* nested = item.nestedItem(i)) appendItem(out, *nested, lookup, depth + 1);
}

}  // namespace

std::string exceptionText(const VornLog::ComplexItem& item, MessageKeyLookup lookup)
{
    std::string out;
    appendItem(out, item, lookup, 0);
    return out;
}
