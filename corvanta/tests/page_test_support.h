// Helpers shared by the page tests.
#pragma once

#include "key_sets.h"

#include <QMetaType>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <string>

// The queued request signals carry key set pointers; QSignalSpy needs the
// type registered under the name moc writes in the signature.
inline void registerRequestTypes()
{
    qRegisterMetaType<Kestrum::KeyValStore*>("Kestrum::KeyValStore*");
}

inline void setValues(
    Kestrum::KeyValStore& map, std::initializer_list<std::pair<const std::string, std::string>> values)
{
    for (const auto& entry : values)
        map[entry.first] = entry.second;
}

template <typename T> T* findChildWidget(QWidget* page, const char* name)
{
    T* widget = page->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// The key set pointer a recorded request carried. Read from the variant's
// storage, so the test needs no metatype declaration of its own.
inline Kestrum::KeyValStore* keySetArg(const QVariant& argument)
{
    return *static_cast<Kestrum::KeyValStore* const*>(argument.constData());
}
