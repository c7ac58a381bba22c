/*
 * Default reading and writing for a Session with no read-ahead buffer of its own. pending() reads
 * one byte and holds it, take() releases it, and readBy() delivers it ahead of fresh bytes.
 * Calling read() directly while a byte is held would return bytes out of order.
 */
#include "session.h"

namespace Kestrum {

std::string_view Session::pending(Deadline)
{
    if (!holding)
        holding = read(&heldByte, 1);
    return holding ? std::string_view(&heldByte, 1) : std::string_view();
}

void Session::take(std::size_t count)
{
    if (count > 0)
        holding = false;
}

bool Session::readBy(char* buffer, std::size_t count, Deadline)
{
    if (count == 0)
        return true;
    if (holding) {
        *buffer++ = heldByte;
        holding = false;
        --count;
    }
    // read() takes an int count; larger requests go in pieces.
    constexpr std::size_t Piece = 1u << 30;
    for (std::size_t done = 0; done < count;) {
        const std::size_t size = count - done < Piece ? count - done : Piece;
        if (!read(buffer + done, static_cast<int>(size)))
            return false;
        done += size;
    }
    return true;
}

bool Session::writeBlocksBy(const Block* blocks, std::size_t count, Deadline)
{
    // Empty blocks are skipped; after a failure, earlier blocks have already gone out.
    for (std::size_t i = 0; i < count; ++i)
        if (blocks[i].size > 0
            && !write(static_cast<const char*>(blocks[i].data), static_cast<int>(blocks[i].size)))
            return false;
    return true;
}

} // namespace Kestrum
