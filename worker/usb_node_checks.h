// The doctor's findings on the parts of the way to a USB printer that each
// platform takes its own way: the device node and who may open it.
#pragma once

#include <string>
#include <vector>

// The node is there (a node may outlive the driver's hold on the device).
bool usbNodeExists(const std::string& path);

// The finding when this user may not open the node.
std::string usbNodeRefusal(const std::string& path);

// Which of the ways in lets this user open the node.
std::string usbNodeGrantedBy(const std::string& path);

// Who holds the node open: the process ids the platform could name.
std::string usbNodeHolders(const std::vector<int>& processIds);

// What to do when no printer of the vendor is attached.
std::string attachPrinterAdvice();
