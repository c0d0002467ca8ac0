#pragma once
#include "link/qt_serial_driver.h"
#include "position/device_connection.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <string>

// Exit codes of px550ctl.
namespace Exit {
constexpr int Ok = 0;
constexpr int Differences = 1; // a diff found differences, or a set or its verification failed
constexpr int Usage = 2;       // bad command line or bad input (profile, code, value)
constexpr int Port = 3;        // the port could not be opened
constexpr int NoReply = 4;     // the unit did not answer
constexpr int Broker = 5;      // the broker refused our credentials or certificate
} // namespace Exit

// The global options and the one connection of a px550ctl run.
struct CliContext
{
    std::string port;
    int address = 0;
    bool json = false;
    bool trace = false;
    bool stats = false;
    bool force = false; // set, apply, diff: take values outside their range the field carries

    QtSerialDriver driver;
    std::unique_ptr<DeviceConnection> connection;
    QElapsedTimer clock;

    // Opens the port as the window's START does; on failure prints the reason and returns
    // Exit::Port, else Exit::Ok.
    int Open();
    std::uint8_t Address() const { return static_cast<std::uint8_t>(address); }
    ParameterClient &Client() { return connection->Parameters; }
    // The --stats summary on stderr.
    void PrintStatistics() const;
};

void PrintLine(const QString &text); // stdout, with a line end
// stderr: "px550ctl: text". Under --json the errors of a run are held and told at its end as
// one object with the exit code (FinishRun).
void PrintError(const QString &text);
// A line of the log of a long job (the gateway): at once, as text or under --json as
// {"time", "log"}.
void PrintLog(const QString &text);
// Under --json stderr carries one JSON object a line (errors, statistics, summaries).
void UseJsonOnStderr(bool on);
bool JsonOnStderr();
void PrintStderrJson(const QJsonObject &object);
// The end of every run: under --json, the held errors as {"error": ..., "exitCode": N}.
// Returns the exit code.
int FinishRun(int exitCode);
