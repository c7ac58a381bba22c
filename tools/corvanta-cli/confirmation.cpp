/*
 * Lets a lasting change through at once with --yes, refuses it where no terminal can be asked, and
 * otherwise lets one typed line decide, with anything but a plain yes ending in a Refusal.
 */
#include "confirmation.h"

#include "exit_status.h"
#include "output.h"
#include "prepared.h"
#include "terminal.h"

#include <iostream>
#include <string>

void confirmLastingChange(bool yes, const std::string& command, const std::string& change)
{
    if (yes)
        return;
    if (!canAskOnTerminal())
        throw Refusal(
            command + " " + change + ", and there is no terminal to confirm it on; add --yes to go ahead.");
    std::cout << std::flush;
    std::cerr << "corvanta-cli: " << printable(command + " " + change) << ". Go ahead? [y/N] " << std::flush;
    std::string answer;
    // End of input leaves the cursor behind the question, hence the newline; the answer stays
    // empty and is refused below.
    if (!std::getline(std::cin, answer))
        std::cerr << '\n';
    if (answer != "y" && answer != "Y" && answer != "yes" && answer != "Yes")
        throw Refusal(notConfirmedSentence(QString::fromStdString(command)).toStdString());
}
