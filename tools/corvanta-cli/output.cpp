#include "output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>

void Output::line(const std::string& text) const
{
    std::cout << text << '\n';
}

void Output::document(const QJsonValue& value, bool compact) const
{
    const QJsonDocument::JsonFormat format = compact ? QJsonDocument::Compact : QJsonDocument::Indented;
    QByteArray bytes;
    if (value.isArray())
        bytes = QJsonDocument(value.toArray()).toJson(format);
    else
        bytes = QJsonDocument(value.toObject()).toJson(format);
    std::cout << bytes.toStdString();
    if (!bytes.endsWith('\n'))
        std::cout << '\n';
    std::cout << std::flush;
}

void Output::flush() const
{
    std::cout << std::flush;
}

void complain(const std::string& message)
{
    std::cout << std::flush;
    std::cerr << "corvanta-cli: " << printable(message) << '\n';
}

std::string printable(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

QJsonValue jsonText(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string fromQString(const QString& text)
{
    return text.toUtf8().toStdString();
}
