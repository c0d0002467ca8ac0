#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

class QWidget;

// True for the address of a line a gateway lends (px550://HOST:PORT/LINE, px550s:// with TLS)
// rather than a serial port.
bool IsLentLineAddress(const QString &port);

// The token the window presents to a gateway that lends its lines. PX550_TOKEN_FILE, when set,
// is read at each opening and nothing is asked; otherwise the operator is asked once and the
// token is kept in this object's memory only (never in the settings, never in a log) until the
// program quits, or until a gateway refuses it.
class LentTokenKeeper
{
public:
    LentTokenKeeper() = default;
    ~LentTokenKeeper();
    LentTokenKeeper(const LentTokenKeeper &) = delete;
    LentTokenKeeper &operator=(const LentTokenKeeper &) = delete;

    // The token to present to `url`: read from PX550_TOKEN_FILE, kept from an earlier asking,
    // or asked now. None, with the reason in `error`, when the file cannot be read or the
    // operator gave none.
    std::optional<QByteArray> Token(QWidget *parent, const QString &url, QString *error);
    // The gateway refused it: the next opening asks again.
    void Forget();

private:
    QByteArray kept_;
};

// The small dialog that asks the operator for the token of `url`; its text echoes as a
// password's. None when they cancel.
std::optional<QByteArray> AskLentToken(QWidget *parent, const QString &url);
