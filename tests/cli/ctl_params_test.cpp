/*
 * Checks the parameter table that px550ctl params prints, as JSON and as text, with no port and no
 * simulator. The JSON test files the rows under their codes and holds them against tables written
 * out here: the full list of codes in order, and caption, device types and values for chosen ones.
 * The text test looks for the same facts in the aligned columns. A code added to the tool has to
 * be added to the list of codes here and counted in the number of text lines.
 */
#include "tests/cli/ctl_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The order counts: it is compared as a list with the types the tool prints.
const QStringList AllTypes = {"M_Sens", "M_Incr", "M_1Vpp", "M_SSI", "E_Incr", "E_1Vpp", "E_SSI"};

QStringList Strings(const QJsonValue &value)
{
    // A missing key or a value that is no array gives an empty list, not an error.
    QStringList strings;
    for (const QJsonValue &entry : value.toArray())
        strings.append(entry.toString());
    return strings;
}

// "text=code" per entry, with "type:" in front where the entry has a type.
QStringList Entries(const QJsonValue &value)
{
    QStringList entries;
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        // A missing type reads as empty text, so an entry of DIR becomes "Up=0" and one of RES
        // "M_SSI:0.005=0".
        const QString type = object.value("type").toString();
        entries.append((type.isEmpty() ? QString() : type + ":") + object.value("text").toString() +
                       "=" + QString::number(object.value("code").toInt()));
    }
    return entries;
}

TEST(CtlParamsTest, JsonListsEveryCodeOfTheUnitWithItsTypesAndEntries)
{
    const CtlRun run = RunCtl({"--json", "params"}); // no port needed
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    QMap<QString, QJsonObject> byCode;
    // Kept beside the map because QMap sorts its keys, which would put 360 first and hide the
    // order of the rows.
    QStringList codes;
    for (const QJsonValue &row : rows) {
        codes.append(row.toObject().value("code").toString());
        byCode.insert(codes.last(), row.toObject());
    }
    // The unit's parameter commands, each a read/set pair under a three-character code.
    EXPECT_EQ(codes, QStringList({"ADR", "DEV", "UNI", "PPR", "DST", "360", "DIR",
                                  "DEC", "REF", "LIP", "LIM", "OFF", "ETZ", "EIN",
                                  "FOR", "REV", "PRO", "COD", "PIT", "RES", "STE"}));

    const struct
    {
        const char *code;
        const char *caption;
        QStringList types;
        // Empty for a parameter that takes a plain number, such as ADR or PPR.
        QStringList entries;
    } cases[] = {
        {"ADR", "Address", AllTypes, {}},
        {"DIR", "Dir", AllTypes, {"Up=0", "Down=1"}},
        {"FOR", "Format", {"M_SSI", "E_SSI"}, {"13-25=0", "25-32=1"}},
        {"ETZ", "Enable 0", {"M_Incr", "M_1Vpp", "E_Incr", "E_1Vpp"}, {"OFF=0", "ON=1"}},
        {"PPR", "PPr", {"E_Incr", "E_1Vpp", "E_SSI"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // An unknown code gives an empty object, and the caption check then fails.
        const QJsonObject row = byCode.value(c.code);
        EXPECT_EQ(row.value("caption").toString(), c.caption);
        EXPECT_EQ(Strings(row.value("types")), c.types);
        EXPECT_EQ(Entries(row.value("values")), c.entries);
    }
    // The resolution list depends on the device type: the absolute linear scale has four;
    // rotary encoders have none.
    const QJsonObject res = byCode.value("RES");
    EXPECT_EQ(Strings(res.value("types")), QStringList({"M_Sens", "M_Incr", "M_1Vpp", "M_SSI"}));
    const QStringList resolution = Entries(res.value("values"));
    // Filtering by the type in front picks out one device's list; the same resolution may have
    // another code under another type.
    EXPECT_EQ(resolution.filter(QRegularExpression("^M_SSI:")),
              QStringList({"M_SSI:0.005=0", "M_SSI:0.01=1", "M_SSI:0.05=2", "M_SSI:0.1=3"}));
    EXPECT_TRUE(resolution.filter(QRegularExpression("^E_")).isEmpty());
}

TEST(CtlParamsTest, TextIsATableWithOneLinePerCode)
{
    const CtlRun run = RunCtl({"params"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 22); // the heading and 21 codes
    // The gaps may have any width, but the anchors allow nothing extra: the ADR row has no values
    // and has to end right after "all", without trailing blanks.
    const QRegularExpression rows[] = {
        QRegularExpression(R"(^Code\s+Caption\s+Device types\s+Values$)"),
        QRegularExpression(R"(^ADR\s+Address\s+all$)"),
        QRegularExpression(R"(^DIR\s+Dir\s+all\s+Up \(0\), Down \(1\)$)"),
        QRegularExpression(R"(^EIN\s+Enable IN\s+all\s+OFF \(0\), ON \(1\)$)"),
        QRegularExpression(R"(^COD\s+Code\s+M_SSI E_SSI\s+Bin \(0\), Gray \(1\)$)"),
    };
    for (const QRegularExpression &row : rows)
        EXPECT_FALSE(lines.filter(row).isEmpty()) << row.pattern().toStdString();
    // Columns start at the same place on every line.
    const qsizetype valuesColumn = lines[0].indexOf("Values");
    // DIR serves as the sample because its first value is "Up". If the row were missing, value(0)
    // would give empty text and indexOf -1, which can't equal the heading's column.
    EXPECT_EQ(lines.filter(QRegularExpression("^DIR")).value(0).indexOf("Up"), valuesColumn);
}

} // namespace
