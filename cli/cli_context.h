#pragma once
#include "cli/output.h"
#include "lend/lent_line.h"
#include "link/qt_serial_driver.h"
#include "service/device_connection.h"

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
constexpr int Write = 6;       // an output (file or standard output) could not be written
// The unit's reply came back damaged (cut, a wrong checksum): noise, a wrong line speed, two
// units at one address. A valid frame from another address counts as no reply (4).
constexpr int DamagedReply = 7;
// Stopped by a signal: 128 + its number, as a shell reports it (130 SIGINT, 129 SIGHUP,
// 143 SIGTERM, 141 a broken pipe).
constexpr int SignalBase = 128;
} // namespace Exit

// The help of set's and apply's --force.
inline constexpr const char *ForceHelp =
    "send values outside their parameter's range anyway (never one the unit's field would cut)";

// The global options and the one connection of a px550ctl run.
struct CliContext
{
    std::string port;
    int address = 0;
    bool json = false;
    bool trace = false;
    bool stats = false;
    bool force = false; // set, apply, diff: take values outside their range the field carries

    std::string tokenFile; // px550://: our token for the gateway
    std::string caFile;    // px550s://: who signed the gateway's certificate

    QtSerialDriver driver;
    std::unique_ptr<LentLine> lent; // when the port is a line a gateway lends
    std::unique_ptr<DeviceConnection> connection;
    QElapsedTimer clock;

    // Opens the port as the window's START does; on failure prints the reason and returns
    // Exit::Port, else Exit::Ok.
    int Open();
    // A line a running gateway lends: connects with our token; Exit::Port with the reason.
    int OpenLent();
    std::uint8_t Address() const { return static_cast<std::uint8_t>(address); }
    ParameterClient &Client() { return connection->Parameters; }
    // The --stats summary on stderr.
    void PrintStatistics() const;
};

// The exit code of the run, from the command's own: a write that failed (exit 6) or a stop by
// a signal (128 + its number) overrides it, and is said on stderr. A job whose normal end is a
// signal (the gateway) keeps its own code.
int FinalExitCode(int commandResult, bool endedBySignalIsNormal);
