#include "app/lent_token.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool IsLentLineAddress(const QString &port)
{
    return port.startsWith(QLatin1String("px550://")) ||
           port.startsWith(QLatin1String("px550s://"));
}

LentTokenKeeper::~LentTokenKeeper()
{
    Forget();
}

std::optional<QByteArray> LentTokenKeeper::Token(QWidget *parent, const QString &url,
                                                 QString *error)
{
    if (const QString path = qEnvironmentVariable("PX550_TOKEN_FILE"); !path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        return file.readAll().trimmed();
    }
    if (kept_.isEmpty()) {
        const std::optional<QByteArray> given = AskLentToken(parent, url);
        if (!given || given->trimmed().isEmpty()) {
            *error = QStringLiteral("%1: no token given; the gateway lends its lines only "
                                    "against one")
                         .arg(url);
            return std::nullopt;
        }
        kept_ = given->trimmed();
    }
    return kept_;
}

void LentTokenKeeper::Forget()
{
    kept_.fill('\0'); // not left behind in freed memory
    kept_.clear();
}

std::optional<QByteArray> AskLentToken(QWidget *parent, const QString &url)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("lentTokenDialog"));
    dialog.setWindowTitle(QStringLiteral("Token for the lent line"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *prompt = new QLabel(QStringLiteral("The gateway at %1 lends its line against a token.\n"
                                             "It is kept in memory until the program quits.")
                                  .arg(url),
                              &dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("lentTokenEdit"));
    edit->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("lentTokenOkButton"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setObjectName(QStringLiteral("lentTokenCancelButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(prompt);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QByteArray token = edit->text().toUtf8();
    edit->clear();
    return token;
}
