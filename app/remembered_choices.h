#pragma once
#include <QString>
#include <memory>

class QSettings;

// The port and the address the operator used last, kept between runs so the window opens
// where the work stopped. The device type is never kept: selecting it writes to the unit.
class RememberedChoices
{
public:
    // The program's own settings (per user).
    RememberedChoices();
    // Settings of the caller's choosing (tests use a file of their own).
    explicit RememberedChoices(std::unique_ptr<QSettings> settings);
    ~RememberedChoices();

    QString Port() const;    // empty when none is stored
    QString Address() const; // "00".."31"; empty when none (or nothing valid) is stored
    void SetPort(const QString &port);
    void SetAddress(const QString &addressText); // kept only when it is an address 0..31

private:
    std::unique_ptr<QSettings> settings_;
};
