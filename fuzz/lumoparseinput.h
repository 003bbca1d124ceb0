// One fuzz input through the Lumo worker: shared by the libFuzzer target and
// the test that replays the inputs the fuzzer once crashed on.
#ifndef LUMOPARSEINPUT_H
#define LUMOPARSEINPUT_H

#include <cstddef>
#include <cstdint>

// The first byte picks how the rest is parsed: the sample ORDERS message in
// one call or step by step, a member-path parse of one of its members, or a
// message of Tagged Fixed Length or Tagged Encoded Length. A numbered error
// is a fine answer; anything else the worker does wrong (unbalanced events,
// byte counts that do not add up, a foreign exception) aborts.
void lumoParseInput(const uint8_t* data, size_t size);

#endif
