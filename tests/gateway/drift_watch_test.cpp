// Drift against a reference profile: which values changed between two looks, the topic's
// payload, and the reference folder read at start.
#include "gateway/config/reference_profiles.h"
#include "gateway/line/drift_watch.h"
#include "gateway/mqtt/payloads.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ProfileDifference Differs(const char *code, const char *reference, const char *unit)
{
    return {*ParameterOfCode(QString::fromLatin1(code)), QString::fromLatin1(reference),
            QString::fromLatin1(unit)};
}

std::vector<std::string> Texts(const std::vector<DriftChange> &changes)
{
    std::vector<std::string> texts;
    for (const DriftChange &change : changes)
        texts.push_back(QStringLiteral("%1 %2->%3")
                            .arg(change.code, change.before, change.after)
                            .toStdString());
    return texts;
}

TEST(DriftChangesTest, TellsEachValueThatMovedBetweenTwoLooks)
{
    const struct
    {
        const char *name;
        std::vector<ProfileDifference> last, now;
        std::vector<std::string> changes;
    } cases[] = {
        {"the unit holds its reference both times", {}, {}, {}},
        {"a value leaves the reference", {}, {Differs("PPR", "2048", "1024")}, {"PPR 2048->1024"}},
        {"a value comes back to it", {Differs("DIR", "Up", "Down")}, {}, {"DIR Down->Up"}},
        {"a drifted value moves again",
         {Differs("PPR", "2048", "1024")},
         {Differs("PPR", "2048", "512")},
         {"PPR 1024->512"}},
        {"a drift that stays is no new change",
         {Differs("PPR", "2048", "1024"), Differs("DIR", "Up", "Down")},
         {Differs("PPR", "2048", "1024"), Differs("DIR", "Up", "Down")},
         {}},
        {"another device type: only the type is told",
         {Differs("PPR", "2048", "1024")},
         {Differs("DEV", "E_SSI", "M_SSI")},
         {"DEV E_SSI->M_SSI"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Texts(DriftChanges(c.last, c.now)), c.changes) << c.name;
}

TEST(DriftJsonTest, NamesTheCodesAndBothValues)
{
    const QDateTime at = QDateTime::fromString("2026-01-02T03:04:05.678Z", Qt::ISODateWithMs);
    EXPECT_EQ(DriftJson(at, 5, "unit5.json", {Differs("PPR", "2048", "1024")}),
              R"({"address":5,"codes":["PPR"],"differences":{"PPR":{"reference":"2048",)"
              R"("unit":"1024"}},"reference":"unit5.json","time":"2026-01-02T03:04:05.678Z"})");
    EXPECT_EQ(DriftJson(at, 0, "unit0.json", {}),
              R"({"address":0,"codes":[],"differences":{},"reference":"unit0.json",)"
              R"("time":"2026-01-02T03:04:05.678Z"})");
}

TEST(ReferenceProfilesTest, OnePerAddressAndAFaultNamesItsFile)
{
    const auto profile = [](int address) {
        return QStringLiteral(R"({"format": "px550-unit-profile", "formatVersion": 1,
 "tool": "px550ctl 1.0", "time": "2026-01-02T03:04:05.678Z", "address": %1,
 "deviceType": "E_SSI", "softwareVersion": "H1-S5", "parameters": {"PPR": 2048}})")
            .arg(address)
            .toUtf8();
    };
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &content) {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write("press-5.json", profile(5));
    write("press-17.json", profile(17));
    write("notes.txt", "not a profile, not read");
    QString error;
    const auto profiles = ReadReferenceProfiles(dir.path(), &error);
    ASSERT_TRUE(profiles) << error.toStdString();
    ASSERT_EQ(profiles->size(), 2u);
    EXPECT_EQ(profiles->at(5).file, "press-5.json");
    EXPECT_EQ(profiles->at(17).profile.address, 17);

    write("spare.json", profile(5));
    EXPECT_FALSE(ReadReferenceProfiles(dir.path(), &error));
    EXPECT_TRUE(error.contains("spare.json") && error.contains("address 5") &&
                error.contains("press-5.json"))
        << error.toStdString();
    write("spare.json", "{\"address\": ");
    EXPECT_FALSE(ReadReferenceProfiles(dir.path(), &error));
    EXPECT_TRUE(error.contains("spare.json")) << error.toStdString();
    EXPECT_FALSE(ReadReferenceProfiles(dir.filePath("none"), &error));
    EXPECT_TRUE(error.contains("no such folder")) << error.toStdString();
}

} // namespace
