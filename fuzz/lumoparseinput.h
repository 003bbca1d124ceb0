// One fuzz input through the Lumo worker: shared by the libFuzzer target and
// the test that replays the inputs the fuzzer once crashed on.
#ifndef LUMOPARSEINPUT_H
#define LUMOPARSEINPUT_H

#include <cstddef>
#include <cstdint>

// Modes, picked by the first byte (modulo their number).
enum LumoFuzzMode : unsigned {
    LUMO_FUZZ_ORDERS = 0,           // the sample ORDERS message in one call
    LUMO_FUZZ_ORDERS_STEPS = 1,     // the same, step by step
    LUMO_FUZZ_ORDERS_MEMBER = 2,    // a member-path parse of one of its members
    LUMO_FUZZ_FIXED_TAGS = 3,       // Tagged Fixed Length
    LUMO_FUZZ_ENCODED_TAGS = 4,     // Tagged Encoded Length
    LUMO_FUZZ_STANDARDS = 5,        // 5 to 10: the EDIFACT, X12 and HL7 sample sets, generic and specific
    LUMO_FUZZ_LINE_BREAKS = 11,     // 11 to 13: the generic sets writing CR LF after each segment
    LUMO_FUZZ_ROUND_TRIPS = 14,     // 14 to 16: the shipped generic sets, parsed and written
    LUMO_FUZZ_SPECIFIC_ROUND_TRIPS = 17,  // 17 to 19: the specific sets, self-defined segments included
    LUMO_FUZZ_MODES = 20
};

// The first byte picks how the rest is parsed (standardsdictionaries.h
// for the sets). A numbered error is a fine answer; anything else the
// worker does wrong (unbalanced events, byte counts that do not add up, a
// foreign exception) aborts. In the round-trip modes what parses is written
// back, and what is written must parse to the tree it was written from and
// write to the same bytes again. An input that starts with "EDIT" and its
// edit bytes (treeedits.h) takes the input of a round-trip mode after them:
// its tree, edited as a host edits one, must write and read back as the
// edited tree but for the README's write rules (writerules.h), or its write
// must fail with a number the README lists for host data.
void lumoParseInput(const uint8_t* data, size_t size);

#endif
