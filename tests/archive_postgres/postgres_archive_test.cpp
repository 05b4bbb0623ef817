// The archive on a PostgreSQL 15 server the test starts itself: the same frames, receptions and
// series as the archive file, several stations writing at once, and a server that goes away and
// comes back without a reception lost or stored twice.
#include "postgres_archive.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <limits>
#include <map>
#include <thread>

#include "archive/archive_location.hpp"
#include "archive/queueing_archive.hpp"
#include "beacon_pass.hpp"
#include "pg_connection.hpp"
#include "sample_frames.hpp"
#include "sqlite_archive.hpp"
#include "support/postgres_server.hpp"
#include "support/same_series.hpp"
#include "support/temp_folder.hpp"

namespace quorbel {
namespace {

using testing::ExpectSameSeries;
using testing::Pass;
using testing::PostgresServer;

// One server for the whole suite: initdb takes seconds. Each test takes a database of its own.
PostgresServer* server = nullptr;

class PostgresArchiveTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new PostgresServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->Problem().empty())
            GTEST_SKIP() << "no PostgreSQL server for the test: " << server->Problem();
        static int databases = 0;
        m_database = "archive" + std::to_string(++databases);
        postgres::Connection admin(server->Url());
        admin.Execute("CREATE DATABASE " + m_database);
    }
    std::string Url() const { return server->Url(m_database); }

    std::string m_database;
};

// The frames and receptions of every kind.
std::pair<std::int64_t, std::int64_t> Totals(const ArchiveStats& stats) {
    std::pair<std::int64_t, std::int64_t> totals;
    for (const KindCount& kind : stats.kinds)
        totals = {totals.first + kind.frames, totals.second + kind.receptions};
    return totals;
}

// The first reception times of the frames in the range, in reading order.
std::vector<std::int64_t> FirstTimes(Archive& archive, const TimeRange& range) {
    std::vector<std::int64_t> times;
    archive.ReadFrames(range, [&](const StoredFrame& frame) {
        times.push_back(frame.firstRxTimeMs);
        return true;
    });
    return times;
}

// The same receptions in the archive file and on the server give the same frames, stations and
// series; a second station within ten minutes joins the frames, later the same bytes are new
// frames, and the same receptions again add nothing.
TEST_F(PostgresArchiveTest, GivesWhatTheArchiveFileGivesForTheSameReceptions) {
    testing::TempFolder folder;
    std::unique_ptr<Archive> file = OpenSqliteArchive(folder.Path() + "/archive.sqlite");
    std::unique_ptr<Archive> network = OpenPostgresArchive(Url());
    EXPECT_EQ(network->Describe(), server->Url(m_database, false));

    const std::int64_t start = 1'767'225'600'000;  // 2026-01-01
    std::vector<Reception> batch = Pass(3000, start, "DL0ABC");
    const std::vector<Reception> second = Pass(3000, start + 120'000, "OK1XYZ");
    const std::vector<Reception> later = Pass(3000, start + 3'600'000, "DL0ABC");
    for (Archive* archive : {file.get(), network.get()}) {
        EXPECT_EQ(archive->Write(batch).newFrames, 3000);
        const WriteCount joined = archive->Write(second);  // two minutes later: the same frames
        EXPECT_EQ(joined.newFrames, 0);
        EXPECT_EQ(joined.newReceptions, 3000);
        EXPECT_EQ(archive->Write(later).newFrames, 3000);  // an hour later: new transmissions
        EXPECT_EQ(archive->Write(batch).newReceptions, 0);
    }
    const ArchiveStats fileStats = file->Stats();
    const ArchiveStats networkStats = network->Stats();
    EXPECT_EQ(Totals(networkStats), Totals(fileStats));
    EXPECT_EQ(networkStats.stations.size(), 2u);
    EXPECT_EQ(networkStats.schemaVersion, 2);

    const TimeRange all{start - 1000, start + 10'000'000};
    for (int buckets : {50, 2000, 100'000}) {
        SCOPED_TRACE(buckets);
        ExpectSameSeries(network->QueryField(1, all, buckets), file->QueryField(1, all, buckets));
    }
    EXPECT_EQ(FirstTimes(*network, all), FirstTimes(*file, all));
    for (const TimeRange& range : {all, TimeRange{start + 60'000, start + 3'700'000}})
        EXPECT_EQ(network->CountFrames(range), file->CountFrames(range));
    EXPECT_EQ(network->CountFrames({start + 60'000, start + 3'700'000}),
              (std::map<FrameKind, std::int64_t>{{FrameKind::Beacon, 2940 + 100}}));

    network->Rebuild(nullptr);
    ExpectSameSeries(network->QueryField(0, all, 2000), file->QueryField(0, all, 2000));
}

// Sensor frames cut short before their time field decode no field: the server keeps NULL for each
// of their values, as the file does, in a block made as it filled up and in the block filled up
// after it.
TEST_F(PostgresArchiveTest, SensorFramesCutShortHoldNoValues) {
    testing::TempFolder folder;
    std::unique_ptr<Archive> file = OpenSqliteArchive(folder.Path() + "/archive.sqlite");
    std::unique_ptr<Archive> network = OpenPostgresArchive(Url());
    const std::int64_t start = 1'767'225'600'000;
    std::vector<Reception> frames;
    int whole = 0;
    for (int i = 0; i < 330; ++i) {
        samples::FieldValues values{};
        values[71] = 100 + i % 50;
        Reception reception;
        reception.bytes = samples::MakeSensorFrame(
            1, values, 1'000'000ULL * static_cast<unsigned>(i), static_cast<std::uint16_t>(i));
        if (i % 5 == 0)
            reception.bytes.resize(12);  // no time digits left
        else
            ++whole;
        reception.rxTimeMs = start + i * 1000;
        reception.rxTimeText = "t" + std::to_string(i);
        reception.station = "DL0ABC";
        frames.push_back(reception);
    }
    for (Archive* archive : {file.get(), network.get()}) {
        EXPECT_EQ(archive->Write(std::span(frames).first(250)).newFrames, 250);
        EXPECT_EQ(archive->Write(std::span(frames).subspan(250)).newFrames, 80);
    }
    const TimeRange all{start - 1000, start + 1'000'000};
    for (int field : {70, 71}) {
        SCOPED_TRACE(field);
        const FieldSeries values = network->QueryField(field, all, 100'000);
        EXPECT_EQ(values.points.size(), static_cast<std::size_t>(whole));
        ExpectSameSeries(values, file->QueryField(field, all, 100'000));
        ExpectSameSeries(network->QueryField(field, all, 20), file->QueryField(field, all, 20));
    }
}

// Four stations writing the same frames at once, each through its own connection: the server's
// lock decides, so every frame is stored once with one reception per station.
TEST_F(PostgresArchiveTest, StationsWritingAtOnceGiveOneFrameWithAReceptionEach) {
    const std::int64_t start = 1'767'225'600'000;
    std::vector<std::thread> stations;
    for (int station = 0; station < 4; ++station) {
        stations.emplace_back([this, station, start] {
            std::unique_ptr<Archive> archive = OpenPostgresArchive(Url());
            const std::vector<Reception> pass =
                Pass(3000, start + station * 7, "station" + std::to_string(station));
            for (std::size_t at = 0; at < pass.size(); at += 250)
                archive->Write(std::span(pass).subspan(at, 250));
        });
    }
    for (std::thread& station : stations)
        station.join();
    const ArchiveStats stats = OpenPostgresArchive(Url())->Stats();
    EXPECT_EQ(Totals(stats), std::make_pair(std::int64_t{3000}, std::int64_t{12000}));
    ASSERT_EQ(stats.stations.size(), 4u);
    for (const StationCount& station : stats.stations)
        EXPECT_EQ(station.frames, 3000);
}

// The server stopped in the middle of a run: receptions wait on the disk, nothing is lost and
// nothing stored twice once it is back, and the waiting count goes back to 0.
TEST_F(PostgresArchiveTest, ReceptionsWaitOnTheDiskWhileTheServerIsAway) {
    testing::TempFolder folder;
    const std::string url = Url();
    QueueingArchive archive(
        PostgresLocation(url), [url] { return OpenPostgresArchive(url); },
        folder.Path() + "/archive-queue.bin");
    const std::vector<Reception> pass = Pass(2000, 1'767'225'600'000, "DL0ABC");
    const auto part = [&pass](int k) { return std::span(pass).subspan(k * 400, 400); };

    EXPECT_EQ(archive.Write(part(0)).newFrames, 400);
    server->Stop();
    const WriteCount away = archive.Write(part(1));
    EXPECT_EQ(away.queued, 400);
    EXPECT_NE(away.notice.find("cannot be reached"), std::string::npos) << away.notice;
    EXPECT_NE(away.notice.find("400 received frames wait in " + folder.Path()), std::string::npos)
        << away.notice;
    EXPECT_EQ(archive.Write(part(2)).queued, 400);
    EXPECT_EQ(archive.Waiting(), 800);
    const ArchiveStats unknown = archive.Stats();
    EXPECT_EQ(unknown.waiting, 800);
    EXPECT_FALSE(unknown.unreachable.empty());
    ASSERT_TRUE(server->Start());

    archive.Write(part(3));
    EXPECT_EQ(archive.Waiting(), 0);
    archive.Write(part(4));
    archive.Write(part(2));  // sent again by a station that did not hear the reply
    const ArchiveStats stats = archive.Stats();
    EXPECT_EQ(Totals(stats), std::make_pair(std::int64_t{2000}, std::int64_t{2000}));
    EXPECT_EQ(stats.waiting, 0);
    const std::vector<std::int64_t> times =
        FirstTimes(archive, {0, std::numeric_limits<std::int64_t>::max()});
    ASSERT_EQ(times.size(), 2000u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], pass[i].rxTimeMs);
}

// A wrong password, a missing database and a database of a newer version are each one clear
// message that names the server without its password.
TEST_F(PostgresArchiveTest, LoginProblemsAndANewerSchemaAreNamedClearly) {
    std::string url = Url();
    const std::string wrong = url.replace(url.find(PostgresServer::kPassword),
                                          std::string(PostgresServer::kPassword).size(), "nope");
    try {
        OpenPostgresArchive(wrong);
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const ArchiveUnreachable& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
        EXPECT_EQ(text.find("nope"), std::string::npos) << text;
    }
    try {
        OpenPostgresArchive(server->Url("no_such_database"));
        ADD_FAILURE() << "a missing database was taken";
    } catch (const ArchiveUnreachable& error) {
        EXPECT_NE(std::string(error.what()).find("no_such_database\" does not exist"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(InitPostgresArchive(Url()), 2);
    postgres::Connection(Url()).Execute("INSERT INTO archive_schema VALUES (3)");
    try {
        OpenPostgresArchive(Url());
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const ArchiveUnreachable&) {
        ADD_FAILURE() << "a newer schema is not a server that is away";
    } catch (const ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos);
    }
}

// Rows in COPY's binary format, sent in pieces that cut rows apart, come back as they were made:
// negative integers, doubles bit for bit (NaN, infinities, -0, the smallest), NULL, 8-bit text as
// UTF-8, bytes with NUL. A COPY given up on this side leaves the connection usable.
TEST_F(PostgresArchiveTest, BinaryRowsComeBackAsTheyWereMade) {
    postgres::Connection db(Url());
    db.Execute(
        "CREATE TABLE t(n integer, a smallint, b integer, c bigint, d double precision, "
        "e text, f bytea)");
    const double values[] = {0.1,
                             -0.0,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             -7123.456789012345};
    postgres::BinaryRows rows;
    db.BeginBinaryCopy("t");
    for (int n = 0; n < 6; ++n) {
        rows.Row(7);
        rows.Int32(n);
        rows.Int16(-n - 1);
        rows.Int32(-70000 * n);
        rows.Int64(-1'767'225'600'000 - n);
        rows.Double(values[n]);
        if (n == 2)
            rows.Null();
        else
            rows.Text(
                "Stra\xDF"
                "e\tn");
        const std::uint8_t bytes[] = {0x00, 0xC0, static_cast<std::uint8_t>(n)};
        rows.Bytes(bytes);
        db.PutCopyRows(rows, false);
    }
    db.PutCopyRows(rows, true);
    db.EndCopy();
    const postgres::Result back =
        db.Execute("SELECT a, b, c, d, coalesce(e, '(null)'), f FROM t ORDER BY n");
    ASSERT_EQ(back.Rows(), 6);
    const char* doubles[] = {"0.1", "-0", "NaN", "-Infinity", "5e-324", "-7123.456789012345"};
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(back.Int64(n, 0), -n - 1);
        EXPECT_EQ(back.Int64(n, 1), -70000 * n);
        EXPECT_EQ(back.Int64(n, 2), -1'767'225'600'000 - n);
        EXPECT_EQ(back.Text(n, 3), doubles[n]);
        EXPECT_EQ(back.Text(n, 4), n == 2 ? "(null)"
                                          : "Stra\xC3\x9F"
                                            "e\tn");
        EXPECT_EQ(back.Bytes(n, 5),
                  (std::vector<std::uint8_t>{0x00, 0xC0, static_cast<std::uint8_t>(n)}));
    }

    db.BeginBinaryCopy("t");
    rows = postgres::BinaryRows();
    rows.Row(7);
    db.PutCopyRows(rows, false);
    db.AbandonCopy();
    EXPECT_EQ(db.Execute("SELECT count(*) FROM t").Int64(0, 0), 6);

    // Arrays, with NULL where a value is not present, come back element for element.
    db.Execute("CREATE TABLE a(d double precision[], s smallint[], w integer[], b bigint[])");
    const std::vector<double> whole = {-32768, 0, 32767, -1, 7};
    const std::vector<double> wide = {-2147483648.0, 2147483647.0, 0, -70000, 1};
    const std::vector<std::int64_t> big = {-1'767'225'600'000, 0, 1,
                                           std::numeric_limits<std::int64_t>::max(),
                                           std::numeric_limits<std::int64_t>::min()};
    const std::vector<bool> present = {true, false, true, true, false};
    rows = postgres::BinaryRows();
    rows.Row(4);
    rows.DoubleArray(std::span(values).first(5), present);
    rows.WholeArray(whole, present, 2);
    rows.WholeArray(wide, present, 4);
    rows.Int64Array(big);
    db.CopyBinary("a", rows);
    const postgres::Result arrays = db.ExecuteBinary("SELECT d, b FROM a", {});
    std::vector<double> elements;
    std::vector<bool> held;
    arrays.BinaryDoubleArray(0, 0, elements, held);
    EXPECT_EQ(held, present);
    ASSERT_EQ(elements.size(), 5u);
    for (std::size_t i : {0u, 2u, 3u})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(elements[i]),
                  std::bit_cast<std::uint64_t>(values[i]))
            << i;
    EXPECT_EQ(arrays.BinaryInt64Array(0, 1), big);
    const postgres::Result texts = db.Execute("SELECT s::text, w::text FROM a");
    EXPECT_EQ(texts.Text(0, 0), "{-32768,NULL,32767,-1,NULL}");
    EXPECT_EQ(texts.Text(0, 1), "{-2147483648,NULL,0,-70000,NULL}");

    // Longer texts: 8-bit bytes and NUL bytes anywhere in them are found.
    db.Execute("CREATE TABLE l(n integer, e text)");
    const std::string longTexts[] = {"/home/station/exports/pass-2026.csv",
                                     "/home/Stra\xDF"
                                     "e/pass.csv",
                                     std::string("DL0ABC/p\0rtable station", 23), "DL0AB\xC3"};
    rows = postgres::BinaryRows();
    for (int n = 0; n < 4; ++n) {
        rows.Row(2);
        rows.Int32(n);
        rows.Text(longTexts[n]);
    }
    db.CopyBinary("l", rows);
    const postgres::Result back8 = db.Execute("SELECT e FROM l ORDER BY n");
    EXPECT_EQ(back8.Text(0, 0), longTexts[0]);
    EXPECT_EQ(back8.Text(1, 0),
              "/home/Stra\xC3\x9F"
              "e/pass.csv");
    EXPECT_EQ(back8.Text(2, 0), "DL0ABC/prtable station");
    EXPECT_EQ(back8.Text(3, 0), "DL0AB\xC3\x83");
}

TEST(PostgresText, UrlsLoseTheirPasswordAndTextsBecomeUtf8) {
    EXPECT_EQ(PostgresLocation("postgresql://ops:s3cr%40t@db.example:5433/quorbel"),
              "postgresql://ops@db.example:5433/quorbel");
    EXPECT_EQ(PostgresLocation("postgres://ops@db/quorbel"), "postgres://ops@db/quorbel");
    EXPECT_EQ(PostgresLocation("postgresql://ops:pw@db/q?sslmode=require"),
              "postgresql://ops@db/q?sslmode=require");
    EXPECT_EQ(PostgresLocation("postgresql://db:5432/q"), "postgresql://db:5432/q");
    EXPECT_TRUE(IsServerArchiveUrl("postgresql://x/y"));
    EXPECT_FALSE(IsServerArchiveUrl("/home/op/archive.sqlite"));
    EXPECT_EQ(postgres::ServerText(std::string_view("Stra\xDF"
                                                    "e\0x",
                                                    8)),
              "Stra\xC3\x9F"
              "ex");
    EXPECT_EQ(postgres::ServerText("Stra\xC3\x9F"
                                   "e"),
              "Stra\xC3\x9F"
              "e");
    std::string rows;
    postgres::AppendCopyText(rows, "a\tb\\c\nd");
    EXPECT_EQ(rows, "a\\tb\\\\c\\nd");
}

}  // namespace
}  // namespace quorbel
