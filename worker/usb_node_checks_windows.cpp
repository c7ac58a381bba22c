// A printer-class device interface: Windows lists it for as long as the
// device is attached with its driver, and its access list, not groups or
// udev rules, says who may open it.
#include "usb_node_checks.h"

bool usbNodeExists(const std::string& path)
{
    return !path.empty();
}

std::string usbNodeRefusal(const std::string& path)
{
    return "Windows refused this user access to " + path;
}

std::string usbNodeGrantedBy(const std::string&)
{
    return "Windows lets this user open it";
}

std::string usbNodeHolders(const std::vector<int>&)
{
    return "another program has it open (a print queue or another service tool; Windows does not say which)";
}

std::string attachPrinterAdvice()
{
    return "Connect the printer with a USB cable and switch it on; Device Manager then shows it with "
           "\"USB Printing Support\" under \"Universal Serial Bus controllers\". For a network printer: "
           "corvanta-cli --ip ADDRESS doctor.";
}
