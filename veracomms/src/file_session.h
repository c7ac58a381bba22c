// A "printer" that is a file: it receives the bytes a printer would have
// received and never answers.
#pragma once

#include "session.h"

#include <fstream>
#include <string>

namespace Kestrum {

class FileSession : public Session {
public:
    explicit FileSession(const std::string& fileName);

    bool read(char* buffer, int count) override;
    bool write(const char* data, int count) override;
    bool setReadTimeout(unsigned milliseconds) override;
    bool setWriteTimeout(unsigned milliseconds) override;
    bool isOpen() const override { return open; }

private:
    bool open = false;
    std::ofstream stream;
};

} // namespace Kestrum
