#include "card_sizes.h"

namespace PrintableCards {

const std::vector<Size>& sizes()
{
    // CR80 is 1013 pixels long, two more than its nominal length, so that the
    // image reaches both card edges.
    static const std::vector<Size> all = {
        { "CR79", "cr79", 991, 615 },
        { "CR80", "cr80", 1013, 642 },
        { "Extended (109mm)", "ext109", 1287, 642 },
        { "Extended (128mm)", "ext128", 1512, 642 },
        { "Extended (140mm)", "ext140", 1654, 642 },
    };
    return all;
}

} // namespace PrintableCards
