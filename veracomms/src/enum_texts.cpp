// Protocol texts of the printer enumerations. A value outside a table gives
// the empty text, which the command methods take as "send nothing".
#include <veracomms/veracomms.h>

namespace Kestrum {

std::string toText(ClearErrorAction action)
{
    switch (action) {
    case ClearErrorAction::RetryCurrentPrintJob:
        return "retry-current-print-job";
    case ClearErrorAction::CancelCurrentPrintJob:
        return "cancel-current-print-job";
    }
    // A value without a case, such as an integer cast to the enumeration, falls out of the switch
    // to this line.
    return {};
}

std::string toText(PowerDownAction action)
{
    switch (action) {
    case PowerDownAction::ShutDown:
        return "shut-down";
    case PowerDownAction::Reboot:
        return "reboot";
    case PowerDownAction::FastRestart:
        return "fast-restart";
    case PowerDownAction::Standby:
        return "standby";
    }
    return {};
}

// Store::Default is an ordinary enumerator with its own text, not a fallback: a value outside the
// two gives the empty text, not "default".
std::string toText(Store store)
{
    switch (store) {
    case Store::Shipped:
        return "shipped";
    case Store::Default:
        return "default";
    }
    return {};
}

std::string toText(TestId test)
{
    switch (test) {
    case TestId::Setup:
        return "setup";
    case TestId::SkewTest:
        return "skew-test";
    }
    return {};
}

std::string toText(MoveCardAction action)
{
    switch (action) {
    case MoveCardAction::Initialise:
        return "initialise";
    case MoveCardAction::ToStandby:
        return "to-standby";
    case MoveCardAction::ToContact:
        return "to-contact";
    case MoveCardAction::ToContactless:
        return "to-contactless";
    case MoveCardAction::Flip:
        return "flip";
    case MoveCardAction::Eject:
        return "eject";
    }
    return {};
}

// The opposite direction, from text to enumeration. The match is exact, so "Standby" or "standby "
// with a trailing space gives Other.
CardPosition cardPositionFromText(const std::string& text)
{
    if (text == "source")
        return CardPosition::Source;
    if (text == "standby")
        return CardPosition::Standby;
    if (text == "encoder-module")
        return CardPosition::EncoderModule;
    // Empty and unknown text both end here, so the caller cannot tell a missing position from an
    // unrecognised one.
    return CardPosition::Other;
}

} // namespace Kestrum
