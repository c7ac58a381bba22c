/*
 * Forwards the connection-level calls of a Printer to the State it owns; a moved-from Printer,
 * whose State is gone, gets a failure result instead of a null dereference.
 */
#include "printer_state.h"

#include <utility>

namespace Kestrum {

Printer::Printer(std::unique_ptr<Session>&& session)
    : state(std::make_unique<State>(std::move(session)))
{
}

// Defaulted here because unique_ptr can destroy State only where its full definition is visible.
Printer::~Printer() = default;
Printer::Printer(Printer&& other) noexcept = default;
Printer& Printer::operator=(Printer&& other) noexcept = default;

void Printer::setProgressObserver(TransferProgress observer)
{
    if (state)
        state->progress = std::move(observer);
}

bool Printer::isOpen() const
{
    return state && state->session->isOpen();
}

Printer::Failure Printer::lastFailure() const
{
    return state ? state->lastFailure : Failure::Disconnected;
}

bool Printer::write(const char* data, int length)
{
    if (!state)
        return false;
    if (!state->session->setWriteTimeout(DefaultWriteTimeoutMs))
        return false;
    return state->session->write(data, length);
}

} // namespace Kestrum
