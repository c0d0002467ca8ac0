/*
 * Checks the parameter sheet's JSON form by picking rows out by code and reading their typed
 * fields. RowOf searches the array afresh on each call, and the test samples a number row, a list
 * row and entries tied to a device type. Numbers must arrive as JSON numbers, not as text.
 */
#include "service/parameter_sheet.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Gives the first row with this code; an unknown code gives an empty object, whose fields read as
// undefined.
QJsonObject RowOf(const char *code)
{
    for (const QJsonValue &row : ParameterSheetJson())
        if (row.toObject().value(QStringLiteral("code")).toString() == QLatin1String(code))
            return row.toObject();
    return {};
}

// The sheet as JSON: numbers are numbers, a list has its entries, a range its bounds.
TEST(ParameterSheetTest, RowsCarryTypedRangesAndItems)
{
    EXPECT_EQ(ParameterSheetJson().size(), 21);
    const QJsonObject ppr = RowOf("PPR");
    EXPECT_EQ(ppr["caption"].toString(), "PPr");
    EXPECT_EQ(ppr["kind"].toString(), "number");
    EXPECT_EQ(ppr["unit"].toString(), "pulses/turn");
    EXPECT_TRUE(ppr["range"]["low"].isDouble());
    EXPECT_EQ(ppr["range"]["low"].toInteger(), 1);
    // The upper bound is the largest signed 32-bit value.
    EXPECT_EQ(ppr["range"]["high"].toInteger(), 2147483647);
    EXPECT_EQ(ppr["types"].toArray(), (QJsonArray{"E_Incr", "E_1Vpp", "E_SSI"}));

    const QJsonObject dir = RowOf("DIR");
    EXPECT_EQ(dir["kind"].toString(), "list");
    EXPECT_EQ(dir["values"].toArray(), (QJsonArray{QJsonObject{{"code", 0}, {"text", "Up"}},
                                                   QJsonObject{{"code", 1}, {"text", "Down"}}}));
    EXPECT_EQ(dir["field"]["high"].toInteger(), 1);

    // The resolution's entries name their device type; M_SSI has four.
    int ssiEntries = 0;
    for (const QJsonValue &item : RowOf("RES")["values"].toArray())
        ssiEntries += item["type"].toString() == "M_SSI" ? 1 : 0;
    EXPECT_EQ(ssiEntries, 4);
    EXPECT_FALSE(RowOf("ADR")["forceable"].toBool());
}

} // namespace
