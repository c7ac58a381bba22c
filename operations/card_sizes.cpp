#include "card_sizes.h"

#include <QtGlobal>

namespace PrintableCards {

const std::vector<Size>& sizes()
{
    // CR80 is 1013 pixels long, two more than its nominal length, so that the
    // image reaches both card edges.
    static const std::vector<Size> all = {
        { QT_TRANSLATE_NOOP("PrintableCards", "CR79"), "cr79", 991, 615 },
        { QT_TRANSLATE_NOOP("PrintableCards", "CR80"), "cr80", 1013, 642 },
        { QT_TRANSLATE_NOOP("PrintableCards", "Extended (109mm)"), "ext109", 1287, 642 },
        { QT_TRANSLATE_NOOP("PrintableCards", "Extended (128mm)"), "ext128", 1512, 642 },
        { QT_TRANSLATE_NOOP("PrintableCards", "Extended (140mm)"), "ext140", 1654, 642 },
    };
    return all;
}

} // namespace PrintableCards
