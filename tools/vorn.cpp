// vorn: the sample host command (see vorncommand.h).
#include "vorncommand.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <iostream>

int main(int argc, char** argv)
{
    // The host readies the XML parser once for every plug-in it may load.
    xercesc::XMLPlatformUtils::Initialize();
    int status = runVorn(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    xercesc::XMLPlatformUtils::Terminate();
    return status;
}
