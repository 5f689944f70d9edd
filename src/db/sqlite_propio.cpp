#include "db/sqlite_propio.h"

#include <sqlite3.h>

namespace db {

void CerrarSqlite::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void FinalizarSentencia::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

BaseSqlite abrirSqlite(const QByteArray& ruta, int flags, int* rc) {
  sqlite3* db = nullptr;
  *rc = sqlite3_open_v2(ruta.constData(), &db, flags, nullptr);
  return BaseSqlite(db);
}

SentenciaSqlite prepararSqlite(sqlite3* db, const QByteArray& sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &s, nullptr);
  return SentenciaSqlite(s);
}

}  // namespace db
