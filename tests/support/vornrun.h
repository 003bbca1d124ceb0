// Runs the sample host command in process, as a user would from the shell.
#ifndef VORN_VORNRUN_H
#define VORN_VORNRUN_H

#include "vorncommand.h"

#include <sstream>
#include <string>
#include <vector>

// vorn with args (without the program name); its standard output and error
// go to out and err. Returns its exit status.
inline int runVornArgs(std::vector<std::string> args, std::string& out, std::string& err)
{
    args.insert(args.begin(), "vorn");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream o, e;
    const int status = runVorn(static_cast<int>(argv.size()), argv.data(), o, e);
    out = o.str();
    err = e.str();
    return status;
}

#endif
