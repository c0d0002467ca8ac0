#pragma once
#include <QString>
#include <QStringList>

// The window program's command line, read before any window (or display) exists, so --help
// and --version answer on a machine without a display.
struct ProgramOptions
{
    QString port; // --port PATH: presets the port box
    bool help = false;
    bool version = false;
    QString error; // an unknown or incomplete option: the message, exit code 2
};

ProgramOptions ParseProgramOptions(const QStringList &arguments); // arguments[0]: the program
QString ProgramHelpText();
QString ProgramVersionText();
