/*
 * Keeps the last used port and address in a QSettings store. The port passes through as plain
 * text, while the address goes through the same check when written and when read, so a damaged
 * entry comes back as empty.
 */
#include "app/remembered_choices.h"

#include <QRegularExpression>
#include <QSettings>

namespace {

const QString PortKey = QStringLiteral("connection/port");
const QString AddressKey = QStringLiteral("connection/address");

// "7", "07" and " 07" are address 7; anything else is not an address to keep.
QString AddressText(const QString &text)
{
    // Two digits at most, so toInt cannot overflow; 32 to 99 match here and fall to the range
    // test.
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d{1,2})\\s*$"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return {};
    const int address = match.captured(1).toInt();
    return address <= 31 ? QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')) : QString();
}

} // namespace

RememberedChoices::RememberedChoices()
    : settings_(std::make_unique<QSettings>(QStringLiteral("PX550"), QStringLiteral("px550")))
{
}

RememberedChoices::RememberedChoices(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings))
{
}

// Defined here because unique_ptr needs the complete QSettings to delete it.
RememberedChoices::~RememberedChoices() = default;

QString RememberedChoices::Port() const
{
    return settings_->value(PortKey).toString();
}

QString RememberedChoices::Address() const
{
    return AddressText(settings_->value(AddressKey).toString());
}

void RememberedChoices::SetPort(const QString &port)
{
    settings_->setValue(PortKey, port);
}

void RememberedChoices::SetAddress(const QString &addressText)
{
    // Invalid text leaves the address stored earlier untouched.
    const QString address = AddressText(addressText);
    if (!address.isEmpty())
        settings_->setValue(AddressKey, address);
}
