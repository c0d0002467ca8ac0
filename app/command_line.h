#pragma once
#include <QString>
#include <QStringList>

// The window program's command line, read in two passes. The first reads the arguments as they
// came, before any window (or display) exists, so --help and --version answer on a machine
// without a display. The application object then takes Qt's own options (-platform, -style, ...)
// out of its arguments; the second pass reads what is left, where anything not ours is unknown.
struct ProgramOptions
{
    QString port;       // --port PATH: presets the port box
    QString lendCaFile; // --lend-cafile FILE: the authority of a px550s:// gateway
    // --edit-profile FILE: the profile editor alone, no port (a new profile when FILE is not
    // there yet).
    QString editProfile;
    bool help = false;
    bool version = false;
    QString error; // an unknown or incomplete option: the message, exit code 2
};

// arguments[0] is the program. Qt's options may still be among them: they are passed over.
ProgramOptions ParseEarlyOptions(const QStringList &arguments);
// QCoreApplication::arguments(): Qt's options are gone, so nothing unknown is passed over.
ProgramOptions ParseProgramOptions(const QStringList &arguments);
QString ProgramHelpText();
QString ProgramVersionText();
