// A program of its own that writes one row to the change history at STORE: it opens the store
// once a byte arrives on its standard input, so that a test can start several of them and let
// them go at one moment. Exit 0 once the row is written; 1 with the store's words on standard
// error; 2 when used wrongly.
#include "service/history/history_store.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: history_writer STORE ADDRESS\n", stderr);
        return 2;
    }
    QString error;
    const auto location = ParseHistoryLocation(QString::fromLocal8Bit(argv[1]), &error);
    HistoryEntry entry = NewHistoryEntry(QStringLiteral("history_writer"), QStringLiteral("test"),
                                         std::atoi(argv[2]));
    entry.code = QStringLiteral("PPR");
    entry.outcome = HistoryOutcome::Set;
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1)
        return 2;
    HistoryStore store;
    if (!location || !store.Open(*location, &error) || !store.Insert({entry}, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
