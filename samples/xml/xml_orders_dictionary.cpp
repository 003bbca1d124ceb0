// Writes the sample XML order message set (xmlordersdictionary.h) as a
// serialised dictionary: xml_orders_dictionary FILE.
#include "xmlordersdictionary.h"

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xml_orders_dictionary FILE\n");
        return 2;
    }
    XMLOrdersDictionary orders;
    const std::vector<char> bytes = orders.builder.build();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "xml_orders_dictionary: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
