// The program's command line: "-u URL" replaces the update server; "--demo"
// runs against a simulated printer; "--screenshots DIR" (with --demo) saves
// one picture per page and quits ("--fit-screenshots DIR": every page with the
// full status, as it sits on the screen the program runs on); "--help" and
// "--version" print and end.
// Qt's own options (-style, -platform, ...) are left to Qt. Anything else is
// refused, so a mistyped option is not silently ignored.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    QString updateUrl; // empty: keep the built-in server
    bool demo = false;
    QString screenshotDir; // empty: no screenshot tour
    bool fitScreenshots = false; // the short tour that shows how the window fits its screen
    bool help = false;
    bool version = false;
    QString error; // what was wrong with the arguments; empty when nothing
};

// `arguments` includes the program name first, as QCoreApplication::arguments().
CommandLine parseCommandLine(const QStringList& arguments);

// The text "--help" prints.
QString commandLineUsage();
