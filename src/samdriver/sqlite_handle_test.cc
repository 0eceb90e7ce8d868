// Binds are checked: a value SQLite refuses is reported, not stepped past
// with the parameter left unbound.
#include "samdriver/sqlite_handle.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace kveldor {
namespace {

// Gives each test its own in-memory database. As a fixture member it outlives the statements local
// to a test body, so they are finalized before the connection closes.
class SqliteHandleTest : public ::testing::Test {
 protected:
  SqliteDatabase db{":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "cannot create"};
};

TEST_F(SqliteHandleTest, ARefusedBindThrowsWithSQLitesMessage) {
  SqliteStatement stmt(db.get(), "SELECT ?1");
  // The SQL has one parameter, number 1, so 0 and 2 lie just outside on either side.
  for (int index : {0, 2}) {
    SCOPED_TRACE(index);
    try {
      stmt.Bind(index, "text");
      ADD_FAILURE() << "a text bound to a parameter that is not there";
    } catch (const CallbookError& e) {
      EXPECT_EQ(std::string(e.what()), "column index out of range");
    }
    EXPECT_THROW(stmt.Bind(index, 7), CallbookError);
    EXPECT_FALSE(stmt.TryBind(index, "text"));
  }
  // The statement still answers after the refusals.
  stmt.Bind(1, std::string("ab\0cd", 5));
  // The explicit length 5 puts the 00h byte and "cd" into the bound value; the cut to "ab" happens
  // in ColumnText.
  ASSERT_EQ(stmt.Step(), SQLITE_ROW);
  EXPECT_EQ(stmt.ColumnText(0), "ab") << "a text is handed on up to its 00h byte";
}

TEST_F(SqliteHandleTest, NumbersAreClampedToAnInt) {
  struct Case {
    const char* sql;
    int expected;
  } cases[] = {{"SELECT 42", 42}, {"SELECT 4294967298", 2147483647}, {"SELECT -4294967298", -2147483647 - 1}};
  // The large values are 2^32 + 2 and its negative, so plain truncation would show up as 2 and -2.
  for (const Case& c : cases) {
    SqliteStatement stmt(db.get(), c.sql);
    ASSERT_EQ(stmt.Step(), SQLITE_ROW) << c.sql;
    EXPECT_EQ(stmt.ColumnInt(0), c.expected) << c.sql;
  }
}

TEST_F(SqliteHandleTest, FailuresCarrySQLitesMessage) {
  EXPECT_THROW(SqliteStatement(db.get(), "SELECT FROM"), CallbookError);
  db.Execute("CREATE TABLE t (k PRIMARY KEY)");
  SqliteStatement insert(db.get(), "INSERT INTO t VALUES (1)");
  insert.Run();
  // The key is a literal in the SQL, so running the statement again after Reset inserts the same 1
  // and breaks the primary key.
  insert.Reset();
  try {
    insert.Run();
    ADD_FAILURE() << "a second insert of the same key";
  } catch (const CallbookError& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos) << e.what();
  }
  EXPECT_THROW(SqliteDatabase("/nonexistent-dir/x.db", SQLITE_OPEN_READONLY, "cannot be opened"), CallbookError);
}

}  // namespace
}  // namespace kveldor
