// A program version number given as text ("1.4.12", "2.0rc3") and its order.
// Components are compared as numbers where they are numbers; a component
// holding "rc" is a release candidate and older than the release itself.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Version : public QObject {
    Q_OBJECT

public:
    explicit Version(const QString& text);

    // Every text yields at least one component, so every version is valid.
    bool isValid() const;
    bool endsWithReleaseCandidate() const;

    // -1, 0 or 1: a is older than, the same as, or newer than b.
    static int compare(const Version& a, const Version& b);

    static int compareComponents(QString x, QString y);
    static bool isReleaseCandidate(const QString& component);
    static QString stripReleaseCandidate(QString component);

    const QStringList& parts() const { return components; }

private:
    QStringList components;
};

bool operator<(const Version& a, const Version& b);
