#include "db/sqlite_propio.h"

#include <sqlite3.h>

namespace db {

void CerrarSqlite::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void FinalizarSentencia::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

namespace {

// Settings of the engine itself, made once before its first use. Memory statistics cost a
// global mutex on every allocation and nothing here reads them. Called after another part of
// the process already started the engine, the call is refused and the defaults stay: only
// slower, never wrong.
bool configurarMotor() {
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return true;
}

// Per connection: a larger lookaside pool serves the small allocations of statements and
// rows without the general allocator.
constexpr int kTamanoLookaside = 1200;
constexpr int kRanurasLookaside = 500;

}  // namespace

BaseSqlite abrirSqlite(const QByteArray& ruta, int flags, int* rc) {
  static const bool motorConfigurado = configurarMotor();
  (void)motorConfigurado;
  sqlite3* db = nullptr;
  *rc = sqlite3_open_v2(ruta.constData(), &db, flags, nullptr);
  if (*rc == SQLITE_OK)
    sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, kTamanoLookaside, kRanurasLookaside);
  return BaseSqlite(db);
}

SentenciaSqlite prepararSqlite(sqlite3* db, const QByteArray& sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &s, nullptr);
  return SentenciaSqlite(s);
}

}  // namespace db
