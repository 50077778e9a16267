#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/census.h"
#include "database_test_base.h"
#include "nbx/hooks.h"
#include "nbx/mrsql/duckdb_census.h"
#include "procedures/handlers.h"
#include "support/fake_host.h"

namespace {

using namespace std::chrono_literals;
using nbx::mrsql::I_DuckDBCensus;
using Line = nbx::mrsql::DuckDBCensusLine;

constexpr const char* kLongCondition = "(SELECT count(*) FROM range(100000000) a, range(100000) b) > 0";

class Lines final : public nbx::mrsql::I_DuckDBCensusReader {
  public:
    void Add(const Line& line) override { all.push_back(line); }
    std::vector<Line> Of(Line::Kind kind) const {
        std::vector<Line> found;
        for (const Line& line : all) {
            if (line.kind == kind) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::vector<Line> all;
};

class Census : public DatabaseTest {
  protected:
    I_DuckDBCensus& get_Census() const {
        return *static_cast<I_DuckDBCensus*>(host->QueryInterface(nbx::mrsql::kDuckDBCensusInterfaceId));
    }
    Lines Take() const {
        Lines lines;
        get_Census().List(lines);
        return lines;
    }
    std::vector<Line> Take(Line::Kind kind) const { return Take().Of(kind); }
    /** Waits for a running line of the kind. */
    Line AwaitRunning(Line::Kind kind) const {
        for (int i = 0; i < 10000; ++i) {
            for (const Line& line : Take(kind)) {
                if ((line.flags & Line::kIsRunning) != 0 && line.parent != 0) {
                    return line;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "nothing runs";
        return {};
    }
};

TEST_F(Census, OfAnIdleModuleIsEmpty) {
    EXPECT_TRUE(Take().all.empty());
}

TEST_F(Census, HasTheEngineOfAFileWithItsUsersLockAndFigures) {
    const Database first = host.Opened(MakeFile());
    const Database second = host.Opened(Path());
    const std::vector<Line> engines = Take(Line::kEngine);
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(U(engines[0].name), Path());
    EXPECT_EQ(engines[0].users, 2u);
    EXPECT_EQ(engines[0].flags, 0u);
    EXPECT_EQ(engines[0].lock, Line::kExclusiveLock);
    EXPECT_EQ(std::to_string(engines[0].threads), QueryText(*first, "SELECT current_setting('threads')"));
    EXPECT_EQ(engines[0].memory_limit > 0, true);
    const std::string used = QueryText(*first, "SELECT sum(memory_usage_bytes) FROM duckdb_memory()");
    EXPECT_EQ(std::to_string(engines[0].bytes), used);
    for (const Line& database : Take(Line::kDatabase)) {
        EXPECT_EQ(database.parent, engines[0].number);
    }
}

TEST_F(Census, ReportsTheLimitThatDuckDBHas) {
    const Database database = host.Database(Path());
    nbx::mrsql::DuckDBDatabaseOptions options;
    options.threads = 2;
    options.max_memory_mb = 100;
    database->put_Options(options);
    database->Create();
    const Line engine = Take(Line::kEngine).at(0);
    EXPECT_EQ(engine.threads, 2u);
    EXPECT_EQ(engine.memory_limit, 100'000'000u);
}

TEST_F(Census, HasADatabaseWhileItIsOpenAndItsTransaction) {
    const Database database = host.Created(Path());
    const Line open = Take(Line::kDatabase).at(0);
    EXPECT_EQ(U(open.name), Path());
    EXPECT_EQ(open.flags, 0u);
    EXPECT_EQ(open.running_ms, -1);
    Execute(*database, "BEGIN; CREATE TABLE t (i INTEGER)");
    EXPECT_EQ(Take(Line::kDatabase).at(0).flags, uint32_t{Line::kIsInTransaction});
    Execute(*database, "COMMIT");
    EXPECT_EQ(Take(Line::kDatabase).at(0).flags, 0u);
    const auto statement = database->CreateStatement(S("BEGIN"));
    statement->ExecuteNext();
    EXPECT_EQ(Take(Line::kDatabase).at(0).flags, uint32_t{Line::kIsInTransaction});
    database->Close();
    EXPECT_TRUE(Take().all.empty());
}

TEST_F(Census, HasAReaderOfAFileWithASharedLock) {
    const Database database = host.Database(MakeFile());
    nbx::mrsql::DuckDBDatabaseOptions options;
    options.read_write = false;
    database->put_Options(options);
    database->Open();
    const Line engine = Take(Line::kEngine).at(0);
    EXPECT_EQ(engine.lock, Line::kSharedLock);
    EXPECT_EQ(engine.flags, uint32_t{Line::kIsReadOnly});
    EXPECT_EQ(Take(Line::kDatabase).at(0).flags, uint32_t{Line::kIsReadOnly});
}

TEST_F(Census, HasAnEngineThatWaitsToBeClosed) {
    const std::string path = MakeFile();
    nbx::mrsql::DuckDBDatabaseOptions options;
    options.read_write = false;
    const Database first = host.Database(path);
    first->put_Options(options);
    first->Open();
    options.threads = 1;  // another configuration needs another engine
    const Database second = host.Database(path);
    second->put_Options(options);
    second->Open();
    first->Close();
    std::vector<uint32_t> users;
    uint32_t waiting = 0;
    for (const Line& engine : Take(Line::kEngine)) {
        users.push_back(engine.users);
        waiting += (engine.flags & Line::kWaitsToBeClosed) != 0 ? 1 : 0;
    }
    EXPECT_EQ(users.size(), 2u);
    EXPECT_EQ(waiting, 1u);
}

TEST_F(Census, HasStatementsCursorsAndResultsUntilTheyAreDestroyed) {
    const Database database = host.Created(":memory:");
    const uint64_t number = Take(Line::kDatabase).at(0).number;
    auto statement = database->CreateStatement(S("SELECT 'a secret'"));
    auto cursor = database->SqlSelect(S("FROM range(5000)"), nbx::mrsql::kServerCursor, nullptr);
    auto result = database->SqlQuery(S("SELECT 1; FROM range(3000); FROM range(10)"), 2, nullptr);
    const Lines lines = Take();
    EXPECT_EQ(lines.Of(Line::kStatement).size(), 1u);
    ASSERT_EQ(lines.Of(Line::kCursor).size(), 2u);  // the result has its own
    EXPECT_EQ(lines.Of(Line::kCursor)[0].rows, 5000);
    EXPECT_GT(lines.Of(Line::kCursor)[0].bytes, 5000 * 8);
    EXPECT_EQ(lines.Of(Line::kCursor)[1].rows, 1);
    ASSERT_EQ(lines.Of(Line::kQueryResult).size(), 1u);
    EXPECT_EQ(lines.Of(Line::kQueryResult)[0].rows, 3010);
    for (const Line& line : lines.all) {
        EXPECT_EQ(U(line.name).find("secret"), std::string::npos);
        if (line.kind != Line::kEngine && line.kind != Line::kDatabase) {
            EXPECT_EQ(line.parent, number);
        }
    }
    cursor->Close();
    EXPECT_EQ(Take(Line::kCursor).size(), 1u);
    auto next = result->NextResult();
    EXPECT_EQ(Take(Line::kQueryResult).at(0).rows, 0);
    EXPECT_EQ(Take(Line::kQueryResult).at(1).rows, 10);
    result->Close();
    next = nullptr;
    statement = nullptr;
    EXPECT_EQ(Take().all.size(), 2u);  // engine and database
    statement = database->CreateStatement(S("SELECT 1"));
    database->Close();
    EXPECT_TRUE(Take().all.empty());
}

TEST_F(Census, IsTakenWhileAStatementHoldsTheEngineLock) {
    nbx::mrsql::gpIsLocalSqlCall_PTR = [] { return false; };
    const Database database = host.Created(":memory:");
    std::thread worker([&] {
        EXPECT_EQ(Thrown([&] { Execute(*database, std::string("SELECT ") + kLongCondition); }),
                  "xInterruptError 57501");
    });
    const Line running = AwaitRunning(Line::kDatabase);
    std::this_thread::sleep_for(50ms);
    EXPECT_GE(Take(Line::kDatabase).at(0).running_ms, 40);
    EXPECT_LE(running.running_ms, static_cast<int64_t>(running.age_ms));
    database->Interrupt();
    worker.join();
    EXPECT_EQ(Take(Line::kDatabase).at(0).running_ms, -1);
}

TEST_F(Census, HasABackupWhileItRuns) {
    nbx::mrsql::gpIsLocalSqlCall_PTR = [] { return false; };
    const Database database = host.Created(Path());
    Execute(*database, std::string("CREATE VIEW v AS SELECT i FROM range(3) t(i); CREATE TABLE t AS "
                                   "SELECT range AS i FROM range(3000000)"));
    std::thread worker([&] { Thrown([&] { database->Backup(Location(folder / "")); }); });
    const Line backup = AwaitRunning(Line::kBackup);
    EXPECT_EQ(backup.parent, Take(Line::kDatabase).at(0).number);
    database->Interrupt();
    worker.join();
    EXPECT_TRUE(Take(Line::kBackup).empty());
}

using mduckdb::FetchDuckDB;
using mduckdb::FetchParquet;
using mduckdb::test::FakeHost;

TEST_F(Census, HasACallUntilItsCursorIsClosed) {
    FakeHost procedures;
    ASSERT_NE(procedures.Call<FetchDuckDB>({procedures.Text(MakeFile()), procedures.Text("t")}), nullptr);
    const Line call = Take(Line::kCall).at(0);
    EXPECT_EQ(U(call.name), "fetch_duckdb");
    EXPECT_EQ(call.flags, 0u);
    EXPECT_EQ(call.rows, 3);
    EXPECT_EQ(call.parent, Take(Line::kEngine).at(0).number);
    EXPECT_FALSE(get_Census().CutCall(call.number)) << "its rows are complete";
    procedures.CloseCursor();
    EXPECT_TRUE(Take().all.empty());
    EXPECT_FALSE(get_Census().CutCall(call.number));
}

TEST_F(Census, CutsARunningCallByItsNumber) {
    const Database database = host.Created(":memory:");
    const std::string file = Path("t.parquet");
    Execute(*database, "COPY (SELECT 1 AS i) TO '" + file + "' (FORMAT PARQUET)");
    for (int i = 0; i < 5; ++i) {
        FakeHost procedures;
        std::thread worker([&] {
            procedures.Call<FetchParquet>(
                {procedures.Text(file), procedures.Null(), procedures.Text(kLongCondition)});
        });
        const Line call = AwaitRunning(Line::kCall);
        EXPECT_EQ(U(call.name), "fetch_parquet");
        EXPECT_TRUE(get_Census().CutCall(call.number));
        worker.join();
        EXPECT_EQ(procedures.reports, std::vector<std::string>{"fetch_parquet was cut by the host."});
        EXPECT_TRUE(Take(Line::kCall).empty());
    }
}

TEST_F(Census, MayBeTakenByAnyThreadAtAnyTime) {
    nbx::mrsql::gpIsLocalSqlCall_PTR = [] { return false; };
    const std::string path = MakeFile();
    std::atomic<bool> is_over = false;
    std::atomic<uint64_t> seen = 0;
    std::thread taker([&] {
        while (!is_over) {
            for (const Line& line : Take().all) {
                seen += line.kind == Line::kCursor ? 1 : 0;
                get_Census().CutCall(line.number);
            }
        }
    });
    std::thread caller([&] {
        FakeHost procedures;
        while (!is_over) {
            procedures.Call<FetchDuckDB>({procedures.Text(path), procedures.Text("t")});
        }
    });
    for (int i = 0; i < 40 || seen == 0; ++i) {
        Thrown([&] {
            const Database database = host.Opened(i % 2 == 0 ? path : ":memory:");
            const auto cursor =
                database->SqlSelect(S("FROM range(5000)"), static_cast<uint32_t>(i % 3), nullptr);
            const auto statement = database->CreateStatement(S("SELECT 1"));
            statement->ExecuteAll();
            while (cursor->NextRecord()) {
            }
        });
    }
    is_over = true;
    taker.join();
    caller.join();
    EXPECT_TRUE(Take().all.empty());
}

TEST(CensusNames, ShowNoSecret) {
    using mduckdb::WithoutSecrets;
    EXPECT_EQ(WithoutSecrets("/data/a?b.db"), "/data/a?b.db");
    EXPECT_EQ(WithoutSecrets(":memory:"), ":memory:");
    EXPECT_EQ(WithoutSecrets("md:sales?motherduck_token=abc"), "md:sales");
    EXPECT_EQ(WithoutSecrets("https://user:word@host/a@b.db?key=1"), "https://host/a@b.db");
    EXPECT_EQ(WithoutSecrets("https://host/a@b.db"), "https://host/a@b.db");
}

}  // namespace
