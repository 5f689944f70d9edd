// Owners of SQLite's handles: a connection closes and a statement finalizes when its owner
// goes, on every path out, errors included. Declared without <sqlite3.h>.
#pragma once

#include <QByteArray>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

struct CerrarSqlite {
  void operator()(sqlite3* db) const;
};
struct FinalizarSentencia {
  void operator()(sqlite3_stmt* s) const;
};
using BaseSqlite = std::unique_ptr<sqlite3, CerrarSqlite>;
using SentenciaSqlite = std::unique_ptr<sqlite3_stmt, FinalizarSentencia>;

// Opens a database with sqlite3_open_v2's flags; *rc receives its result. The handle is
// owned even when opening fails (SQLite then still gives one, for its message).
BaseSqlite abrirSqlite(const QByteArray& ruta, int flags, int* rc);
// Prepares one statement; *rc receives the result (the pointer is empty when it failed).
SentenciaSqlite prepararSqlite(sqlite3* db, const QByteArray& sql, int* rc);

}  // namespace db
