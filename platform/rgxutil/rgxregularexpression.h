// Regular expressions over the text of a bitstream.
//
// Patterns are written in the dialect of the XML library's regular-expression
// engine (its Perl-like syntax, not the schema subset); the engine itself is
// an implementation detail of this library and none of its types appear here.
//
// A match is anchored: it starts exactly at the byte offset it is given and is
// never searched for further on. Group positions are byte offsets into the
// bitstream, so a code page with several bytes per character gives byte
// counts, not character counts.
//
// The XML library's platform must be initialised in the process (once, by the
// host or the test main) before the first pattern is compiled.
#ifndef RGXREGULAREXPRESSION_H
#define RGXREGULAREXPRESSION_H

#include <cstdint>
#include <memory>

class TextBufferReader;

// Failures of this library (VornRecoverableException).
// A pattern that does not compile; inserts: the engine's text, the pattern.
constexpr uint32_t RGX_INVALID_PATTERN = 0xC00015C0;
// A group asked of a match record that holds no match, or a group index
// outside the record; inserts: the group index, the number of groups.
constexpr uint32_t RGX_NO_SUCH_GROUP = 0xC00015C1;
// The engine failed while matching; insert: the engine's text.
constexpr uint32_t RGX_MATCH_FAILED = 0xC00015C2;

class rgxRegularExpression;

// The record of the last successful match, and the decoded text of the reader
// it was matched against. One record serves any number of matches against one
// reader: the text decoded for one attempt is kept and reused by the next, so
// that attempts at the same or later offsets decode each character once.
class rgxMatch {
public:
    rgxMatch();
    ~rgxMatch();
    rgxMatch(const rgxMatch&) = delete;
    rgxMatch& operator=(const rgxMatch&) = delete;

    // Groups of the last successful match, group 0 being the whole match;
    // -1 until a match succeeded (a failed match leaves it -1 too).
    int32_t getNoGroups() const;
    // Byte offsets in the bitstream where a group starts and ends; -1 for a
    // group that took no part in the match. RGX_NO_SUCH_GROUP when there is
    // no match or the index is not below getNoGroups().
    int32_t getStartPos(int32_t group) const;
    int32_t getEndPos(int32_t group) const;

    // Forgets the decoded text; needed only when the bytes behind the same
    // reader change.
    void clearDecodedText();
    // The byte offset up to which the reader's text is decoded (-1: none).
    int32_t getDecodedEnd() const;

private:
    friend class rgxRegularExpression;
    struct State;
    std::unique_ptr<State> iState;
};

class rgxRegularExpression {
public:
    // Compiles a null-terminated UTF-16 pattern; RGX_INVALID_PATTERN when it
    // does not compile.
    explicit rgxRegularExpression(const unsigned short* pattern);
    // Compiles a pattern of length units that may hold null characters (a
    // null stands for itself, also inside a character class); a null inside
    // a class that has a nested class is refused with RGX_INVALID_PATTERN.
    rgxRegularExpression(const unsigned short* pattern, int32_t length);
    ~rgxRegularExpression();
    rgxRegularExpression(const rgxRegularExpression&) = delete;
    rgxRegularExpression& operator=(const rgxRegularExpression&) = delete;

    // Groups a match reports: 1 for the whole match plus one per capturing
    // group of the pattern.
    int32_t getNoGroups() const;
    // Most UTF-16 units a match can examine past its start, or -1 when the
    // pattern has no bound (an unbounded repeat or a back reference).
    int32_t getMatchReach() const;

    // True when the pattern matches the reader's text starting exactly at the
    // byte offset (not later), within the reader's readable end; the reader's
    // own offset is not moved. match (may be null) receives the groups and
    // keeps the decoded text for the next attempt. An offset outside
    // 0..end, or bytes the code page cannot decode, end the text there.
    bool matches(TextBufferReader& reader, int32_t offset, rgxMatch* match) const;

private:
    void compile(const unsigned short* pattern, const unsigned short* original);
    class Engine;
    Engine* iEngine;
    int32_t iReach;
};

#endif
