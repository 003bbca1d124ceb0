// Files the tests read: shipped samples, kept fuzz inputs, trace output.
#ifndef VORN_TESTFILES_H
#define VORN_TESTFILES_H

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The whole file as bytes; empty when it cannot be read.
inline std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The paths of the files in directory whose names end with suffix (and are
// longer than it), in the order the directory lists them.
inline std::vector<std::string> filesIn(const std::string& directory, const std::string& suffix)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(directory + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

#endif
