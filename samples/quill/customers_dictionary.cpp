// Writes the sample CUSTOMERS message set (customersdictionary.h) for the
// sample host command:
//   customers_dictionary QUILL_FILE LOGICAL_FILE
// QUILL_FILE is the Quill descriptor's serialised tables (vorn --dictionary),
// LOGICAL_FILE the message set's logical dictionary that names the messages
// and elements (vorn --logical).
#include "customersdictionary.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

bool writeFile(const char* path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "customers_dictionary: cannot write %s\n", path);
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: customers_dictionary QUILL_FILE LOGICAL_FILE\n");
        return 2;
    }
    CustomersDictionary customers;
    std::vector<char> logical;
    customers.builder.logical().ToQLBuffer(logical);
    return writeFile(argv[1], customers.builder.serialise()) && writeFile(argv[2], logical) ? 0 : 1;
}
