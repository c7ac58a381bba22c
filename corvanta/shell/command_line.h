// The program's command line: "-u URL" as the first two arguments replaces
// the update server; "--demo" runs against a simulated printer;
// "--screenshots DIR" (with --demo) saves one picture per page and quits.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    QString updateUrl; // empty: keep the built-in server
    bool demo = false;
    QString screenshotDir; // empty: no screenshot tour
};

// `arguments` includes the program name first, as QCoreApplication::arguments().
CommandLine parseCommandLine(const QStringList& arguments);
