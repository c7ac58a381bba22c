// USB printer-class device session: the kernel's character device
// (/dev/usb/lpN), or any tty standing in for one (a pseudo-terminal in tests
// and in the simulator).
#pragma once

#include "session.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kestrum {

class UsbSession : public Session {
public:
    static constexpr int BufferSize = 4194304;

    explicit UsbSession(const std::string& path);
    ~UsbSession() override;
    UsbSession(const UsbSession&) = delete;
    UsbSession& operator=(const UsbSession&) = delete;

    bool read(char* buffer, int count) override;
    bool write(const char* data, int count) override;
    bool setReadTimeout(unsigned milliseconds) override;
    bool setWriteTimeout(unsigned milliseconds) override;
    // False also once the device has gone (unplugged, switched off).
    bool isOpen() const override { return open; }

    std::string_view pending(Deadline deadline) override;
    void take(std::size_t count) override;
    bool readBy(char* buffer, std::size_t count, Deadline deadline) override;
    // A write that misses its deadline leaves the session open: unlike a
    // connection, a device cannot be hung up on.
    bool writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline) override;

    // errno of the failed open (ENOENT, EACCES, ...); 0 when the device opened.
    int openError() const { return openErrno; }
    // Number of reads issued to the device, so that callers can see byte
    // reads being served from the read-ahead buffer.
    std::uint64_t deviceReads() const { return deviceReadCount; }

private:
    bool refill(Deadline deadline);
    // count bytes, all by the overall deadline, or with each device read
    // waiting at most the read timeout when there is none; readDirect goes
    // past the read-ahead buffer.
    bool readDirect(char* destination, std::size_t count, const Deadline* overall);
    bool readExactly(char* destination, std::size_t count, const Deadline* overall);
    // One read from the device into destination, waiting until the deadline.
    // Returns the bytes read, or -1 on timeout or failure.
    long readOnce(char* destination, std::size_t size, Deadline deadline);
    // All size bytes to the device by the deadline.
    bool writeBy(const char* data, std::size_t size, Deadline deadline);
    // The device has gone: the session is closed for good.
    void lose();

    bool open = false;
    int device = -1;
    std::unique_ptr<char[]> buffer;
    int position = 0;
    int filled = 0;
    unsigned readTimeout = 0;
    unsigned writeTimeout = 0;
    int openErrno = 0;
    std::uint64_t deviceReadCount = 0;
};

} // namespace Kestrum
