#include "observed_session.h"

#include <algorithm>

namespace Kestrum {

ObservedSession::ObservedSession(std::unique_ptr<Session> inner, TrafficObserver observer)
    : inner(std::move(inner))
    , observer(std::move(observer))
{
}

ObservedSession::~ObservedSession() = default;

void ObservedSession::moved(TrafficDirection direction, const void* bytes, std::size_t size) const
{
    // A transfer of nothing moved nothing worth a report.
    if (size > 0)
        observer(Traffic { direction, static_cast<const std::uint8_t*>(bytes), size, false });
}

void ObservedSession::failed(TrafficDirection direction, std::size_t size) const
{
    observer(Traffic { direction, nullptr, size, true });
}

bool ObservedSession::read(char* buffer, int count)
{
    if (!inner->read(buffer, count)) {
        failed(TrafficDirection::Received, count < 0 ? 0 : static_cast<std::size_t>(count));
        return false;
    }
    moved(TrafficDirection::Received, buffer, static_cast<std::size_t>(count));
    return true;
}

bool ObservedSession::write(const char* data, int count)
{
    if (!inner->write(data, count)) {
        failed(TrafficDirection::Sent, count < 0 ? 0 : static_cast<std::size_t>(count));
        return false;
    }
    moved(TrafficDirection::Sent, data, static_cast<std::size_t>(count));
    return true;
}

std::string_view ObservedSession::pending(Deadline deadline)
{
    shown = inner->pending(deadline);
    if (shown.empty())
        failed(TrafficDirection::Received, 0);
    return shown;
}

void ObservedSession::take(std::size_t count)
{
    moved(TrafficDirection::Received, shown.data(), std::min(count, shown.size()));
    shown = {};
    inner->take(count);
}

bool ObservedSession::readBy(char* buffer, std::size_t count, Deadline deadline)
{
    if (!inner->readBy(buffer, count, deadline)) {
        failed(TrafficDirection::Received, count);
        return false;
    }
    moved(TrafficDirection::Received, buffer, count);
    return true;
}

bool ObservedSession::writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline)
{
    if (!inner->writeBlocksBy(blocks, count, deadline)) {
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i)
            total += blocks[i].size;
        failed(TrafficDirection::Sent, total);
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        moved(TrafficDirection::Sent, blocks[i].data, blocks[i].size);
    return true;
}

} // namespace Kestrum
