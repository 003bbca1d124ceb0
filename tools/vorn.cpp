// vorn: the sample host command (see vorncommand.h).
#include "descriptoroutputbuffer.h"
#include "vorncommand.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv)
{
    // The host readies the XML parser once for every plug-in it may load.
    xercesc::XMLPlatformUtils::Initialize();
    int status = 0;
    {
        // Standard output through a buffer that keeps the reason a write
        // failed: runVorn closes it and fails when the output did not go
        // out whole.
        DescriptorOutputBuffer buffer(STDOUT_FILENO);
        std::ostream out(&buffer);
        status = runVorn(argc, argv, out, std::cerr);
    }
    xercesc::XMLPlatformUtils::Terminate();
    return status;
}
