// Writes the sample ORDERS message set (ordersdictionary.h) as a serialised
// dictionary: orders_dictionary FILE.
#include "ordersdictionary.h"

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orders_dictionary FILE\n");
        return 2;
    }
    OrdersDictionary orders;
    const std::vector<char> bytes = orders.builder.build();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "orders_dictionary: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
