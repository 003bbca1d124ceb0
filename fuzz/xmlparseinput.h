// One fuzz input through the XML plug-in, loaded as the host loads it:
// shared by the libFuzzer target and the test that replays the inputs the
// fuzzer once failed on.
#ifndef XMLPARSEINPUT_H
#define XMLPARSEINPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Sets up the XML library's platform as the host does, loads the plug-in at
// pluginPath and the sample order message set (samples/xml); sampleDir
// holds order.xml. Once, before the first input.
void xmlParseSetUp(const std::string& pluginPath, const std::string& sampleDir);

// The first byte picks how the rest is parsed:
//   0  with the sample dictionary, step by step (parseFirst, parseNext);
//   1  without a dictionary (every element self-defined);
//   2  with the sample dictionary, the message property ccsid=1200;
//   3  with the sample dictionary, then order.xml on the same worker,
//      which must parse whatever the first document did to the worker.
// A numbered error is a fine answer; anything else aborts: an error without
// a number, events that do not nest, a parse that ends without ending its
// message, a failed worker that still has something to scan, a second
// document that fails after a first that did not. True when the first
// document parsed.
bool xmlParseInput(const uint8_t* data, size_t size);

#endif
