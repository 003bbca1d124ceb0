// Writes edit-mode inputs (treeedits.h) for the round-trip fuzz targets:
//   treeedits_seed OUT-DIR COUNT FILE...
// Each FILE, an input of a target's own form (a Lumo input with its mode
// byte, a Quill record, an XML input with its set-up byte), goes into
// OUT-DIR COUNT times behind edit bytes of a fixed pseudo-random sequence,
// as NAME.edit.K.
#include "treeedits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: treeedits_seed OUT-DIR COUNT FILE...\n");
        return 2;
    }
    const std::string out = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int a = 3; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "treeedits_seed: cannot read %s\n", argv[a]);
            return 2;
        }
        const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string name = argv[a];
        name = name.substr(name.find_last_of('/') + 1);
        for (long k = 0; k < count; ++k) {
            std::string script;
            for (size_t i = 0; i < EDIT_SCRIPT_BYTES; ++i) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                script += static_cast<char>(state >> 56);
            }
            const std::string path = out + "/" + name + ".edit." + std::to_string(k);
            std::ofstream file(path, std::ios::binary);
            file << editInput(script, input);
            if (!file) {
                std::fprintf(stderr, "treeedits_seed: cannot write %s\n", path.c_str());
                return 2;
            }
        }
    }
    return 0;
}
