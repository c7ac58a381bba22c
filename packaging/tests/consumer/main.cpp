// Lists the supported USB printers and the attached ones it cannot use.
#include <veracomms/veracomms.h>

#include <iostream>

int main()
{
    Kestrum::Comms comms;
    std::cout << comms.getUsbPrinterInfos().size() << " usable, " << comms.diagnoseUsbDevices().size()
              << " attached\n";
    return 0;
}
