// How the setup reads the options as given, one by one: config/'s own, for the files that
// make a setup.
#pragma once
#include "gateway/config/gateway_flags.h"

#include <QString>
#include <string>

// Reads the options one by one, remembering the first problem.
class OptionReader
{
public:
    explicit OptionReader(const GivenOptions &given)
        : given_(given)
    {
    }

    const GivenOption *Find(const char *name) const;
    QString Text(const char *name) const; // trimmed; empty when not given
    bool Has(const char *name) const { return !Text(name).isEmpty(); }

    // "ORIGIN: WHY", ORIGIN where the option was given (--NAME when it was not).
    void Fail(const char *name, const QString &why);
    bool Failed() const { return !error_.isEmpty(); }
    const QString &Error() const { return error_; }

    int Number(const char *name, int low, int high, int fallback, const char *unit = "");
    bool Flag(const char *name);
    // A file we must be able to read; its path as given.
    std::string ReadableFile(const char *name);

private:
    const GivenOptions &given_;
    QString error_;
};
