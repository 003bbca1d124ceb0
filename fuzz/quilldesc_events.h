// The byte form of a dictionary event stream that the Quill descriptor's fuzz
// target replays, and that its seed generator writes from builder-made
// streams. Each event is an operation byte (taken modulo 4) and its operand:
//   0 startElement: one byte, an index into kQuillFuzzTags (modulo its size)
//   1 data, integer: two bytes, a little-endian signed 16-bit value
//   2 data, text: a count byte, then that many little-endian UTF-16 units
//   3 data, binary: a count byte, then that many bytes
// Counts stay small, so tables stay small whatever the counts say.
#ifndef QUILLDESC_EVENTS_H
#define QUILLDESC_EVENTS_H

#include <cstddef>
#include <cstdint>

const int32_t kQuillFuzzTags[] = {
    1,   2,   3,   4,   5,   6,   25,  1000, 2000, 104, 105, 106, 107, 108, 109, 110, 112, 116, 117,
    118, 119, 120, 121, 122, 123, 124, 125, 401,  402,  403, 404, 405, 406, 407, 408, 409, 410, 411,
    412, 413, 414, 415, 416, 417, 418, 419, 420, 421,  422,  423, 424, 2501, 2502, 2503, 2504, 2505, 2506,
    2507, 2508, 100001, 100002, 100003, 100021, 0, 7};
constexpr size_t kQuillFuzzTagCount = sizeof(kQuillFuzzTags) / sizeof(kQuillFuzzTags[0]);

#endif
