// Writes a few builder-made dictionaries into a directory, as a seed corpus
// for the loader's fuzz target.
#include "dictbuilder.h"

#include <cstdio>
#include <string>

// Takes the target directory as its first argument, the current one by default; it must exist, as
// fopen does not create it.
int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    DictBuilder small;
    int32_t str = small.simpleType(L"string", LT_STRING);
    int32_t body = small.complexType(L"Body");
    int32_t f = small.element(L"F", str);
    // The member's index is kept because the length below is set on the member, while the tag is
    // set on the element.
    int32_t m = small.member(body, f, 0, -1);
    small.message(L"Msg", body);
    small.tagProperty(f, L"Tag", L"F:").memberProperty(m, L"Length", 3);
    small.value(PWFData(convertString(L"x"), LT_STRING));
    small.value(PWFData(7));
    // Built with no definitions of its own, as the smallest seed.
    DictBuilder empty;
    int n = 0;
    for (const DictBuilder* b : {&small, &empty}) {
        std::vector<char> buffer = b->build();
        std::string path = dir + "/seed" + std::to_string(n++);
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return 1;
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        std::fclose(out);
    }
    return 0;
}
