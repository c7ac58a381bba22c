/*
 * Splits a version at its dots and orders two versions component by component from the left, where
 * the first difference decides. Length counts only when all shared components are equal.
 */
#include "version.h"

Version::Version(const QString& text)
    : components(text.split(QLatin1Char('.'), Qt::KeepEmptyParts))
{
}

bool Version::isValid() const
{
    return !components.isEmpty();
}

bool Version::endsWithReleaseCandidate() const
{
    return !components.isEmpty() && isReleaseCandidate(components.last());
}

bool Version::isReleaseCandidate(const QString& component)
{
    return component.contains(QLatin1String("rc"), Qt::CaseSensitive);
}

// Works on its own copy of the component, which joins the digits around the "rc": "2rc10" becomes
// "210".
QString Version::stripReleaseCandidate(QString component)
{
    return component.remove(QLatin1String("rc"), Qt::CaseSensitive);
}

int Version::compareComponents(QString x, QString y)
{
    if (x == y)
        return 0;
    const bool xCandidate = isReleaseCandidate(x);
    const bool yCandidate = isReleaseCandidate(y);
    if (xCandidate && !yCandidate)
        return -1;
    if (yCandidate && !xCandidate)
        return 1;
    // Two candidates are compared by their joined digits: "0rc2" and "0rc10" become "02" and
    // "010", and base 10 reads them as 2 and 10.
    if (xCandidate && yCandidate) {
        x = stripReleaseCandidate(x);
        y = stripReleaseCandidate(y);
    }

    bool xIsNumber = false;
    bool yIsNumber = false;
    const int xValue = x.toInt(&xIsNumber, 10);
    const int yValue = y.toInt(&yIsNumber, 10);
    if (xIsNumber && yIsNumber)
        return xValue < yValue ? -1 : (xValue > yValue ? 1 : 0);
    // A number ranks above text that is not one; two different texts that are both not numbers
    // count as equal.
    if (xIsNumber)
        return 1;
    if (yIsNumber)
        return -1;
    return 0;
}

int Version::compare(const Version& a, const Version& b)
{
    const int shared = std::min(a.components.size(), b.components.size());
    for (int i = 0; i < shared; ++i) {
        // Numeric comparison puts 1.10 after 1.9, which plain text order would reverse.
        const int order = compareComponents(a.components.at(i), b.components.at(i));
        if (order != 0)
            return order;
    }
    // All shared components are equal: the longer version is newer, unless
    // its extra part ends in a release candidate (1.2 is newer than 1.2.rc1).
    if (b.components.size() > a.components.size())
        return b.endsWithReleaseCandidate() ? 1 : -1;
    if (a.components.size() > b.components.size())
        return a.endsWithReleaseCandidate() ? -1 : 1;
    return 0;
}

bool operator<(const Version& a, const Version& b)
{
    return Version::compare(a, b) < 0;
}
