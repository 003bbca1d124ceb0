// Parses arbitrary bytes through the XML plug-in into the host's tree and
// writes the tree back (xmlroundtripinput.h): a written document that does
// not parse again, or does not write again to itself, is a finding.
#include "xmlparseinput.h"
#include "xmlroundtripinput.h"

#include "editmutator.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlParseSetUp(XML_PLUGIN_PATH, XML_SAMPLE_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)xmlRoundTripInput(data, size);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return mutateEditInput(data, size, maxSize, seed);
}
