// Turns a magnetic write request into a magnetic-only card job: card and
// magnetic options and the tracks' bits, no sides (docs/print-job-planes.md).
#pragma once

#include "card_requests.h"

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

class MagJob {
public:
    explicit MagJob(const MagOptions& request);
    MagJob(const MagJob&) = delete;
    MagJob& operator=(const MagJob&) = delete;

    // Empty when the job was built; otherwise why nothing can be encoded.
    const QString& problem() const { return problemText; }

    // Point into this object: valid as long as it lives.
    const Kestrum::PrintOptions& printOptions() const { return options; }
    const Kestrum::MagData& magData() const { return data; }

private:
    bool check(const MagOptions& request);

    Kestrum::KeyValStore magOptions;
    std::array<Kestrum::KeyValStore, 3> trackOptions;
    Kestrum::PrintOptions options;
    Kestrum::MagData data;
    QString problemText;
};

namespace MagBits {

// Packed eight to a byte, first bit in the most significant bit; the unused
// bits of the last byte are 0.
QByteArray pack(const std::vector<bool>& bits);
std::vector<bool> unpack(const QByteArray& packed, int numBits);

} // namespace MagBits
