// Parses arbitrary bytes through the XML plug-in (loaded with dlopen, as the
// host loads it) with the sample order message set of samples/xml; the
// first byte picks the mode (xmlparseinput.h). A parse may fail only with a
// numbered error; one that succeeds must send nested, ended events.
#include "xmlparseinput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlParseSetUp(XML_PLUGIN_PATH, XML_SAMPLE_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)xmlParseInput(data, size);
    return 0;
}
