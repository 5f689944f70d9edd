// The database layer against raw SQLite, on a database file:
// - rows per second of the 46-placeholder insert of a received change record through
//   DAO_Conexion::comando (translation cached, every value converted to its column type),
//   against a hand-written prepared sqlite3 insert of the same row; each insert commits on
//   its own (synchronous=FULL) in the *Autocommit runs, or all run in one transaction in the
//   *Transaccion runs, which isolates the layer's own cost;
// - the time of the outbound batch statement with 1,000,000 change records, 999,000 sent.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>
#include <QTemporaryDir>
#include <memory>

#include "core/puertos.h"
#include "db/conexion.h"
#include "db/crear_base.h"
#include "db/dao_conexion.h"
#include "base_bench.h"

namespace {

const QString kSitio = QStringLiteral("000000000100001");

QString insert46() {
  return QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, ") +
         "Campo1, Campo2, Campo3, Campo4, Campo5, Campo6, Campo7, Campo8, Campo9, Campo10,  " +
         "Campo11, Campo12, Campo13, Campo14, Campo15, Campo16, Campo17, Campo18, Campo19, Campo20, " +
         "Campo21, Campo22, Campo23, Campo24, Campo25, Campo26, Campo27, Campo28, Campo29, Campo30, " +
         "Campo31, Campo32, Campo33, Campo34, Campo35, Campo36, Campo37, Campo38, Campo39, Campo40) " +
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

// A received order line as the server sends it: every member as text.
Parametros fila46(int n) {
  Parametros p = {Variant("2"), Variant("22"), Variant("000000000200001"), Variant(kSitio), Variant("A"), Variant("False")};
  for (int i = 1; i <= 39; ++i) p.push_back(Variant(i <= 8 ? QStringLiteral("valor de campo %1").arg(i) : QString()));
  p.push_back(Variant(QString::number(n)));
  return p;
}

void insertarPorComando(benchmark::State& state, bool transaccion) {
  bench::BaseSitio base;
  DAO_Conexion& dao = *base.dao;
  const QString sql = insert46();
  int n = 0;
  std::unique_ptr<Transaccion> t;
  if (transaccion) t = std::make_unique<Transaccion>(dao);
  for (auto _ : state) {
    state.PauseTiming();
    Parametros p = fila46(++n);
    state.ResumeTiming();
    dao.comando(sql, p);
  }
  if (t) t->commit();
  state.counters["filas/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void insertarCrudo(benchmark::State& state, bool transaccion) {
  bench::BaseSitio base;
  sqlite3* db = nullptr;
  sqlite3_open_v2(base.ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  const QByteArray sql = insert46().toUtf8();
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
  if (transaccion) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Parametros p = fila46(++n);
    state.ResumeTiming();
    // The same row, typed by hand: numbers and the flag as integers, the rest as text.
    sqlite3_bind_int(s, 1, 2);
    sqlite3_bind_int(s, 2, 22);
    sqlite3_bind_int(s, 6, 0);
    for (int i = 0; i < 46; ++i) {
      if (i == 0 || i == 1 || i == 5) continue;
      const QByteArray t = p[i].texto().toUtf8();
      sqlite3_bind_text(s, i + 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(s);
  }
  if (transaccion) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(s);
  sqlite3_close(db);
  state.counters["filas/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void BM_Insert46_Comando_Autocommit(benchmark::State& s) { insertarPorComando(s, false); }
void BM_Insert46_Crudo_Autocommit(benchmark::State& s) { insertarCrudo(s, false); }
void BM_Insert46_Comando_Transaccion(benchmark::State& s) { insertarPorComando(s, true); }
void BM_Insert46_Crudo_Transaccion(benchmark::State& s) { insertarCrudo(s, true); }
BENCHMARK(BM_Insert46_Comando_Autocommit)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Insert46_Crudo_Autocommit)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Insert46_Comando_Transaccion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Insert46_Crudo_Transaccion)->Unit(benchmark::kMicrosecond);

// The outbound batch statement, built as getComunicacion builds it.
QString getComunicacion(const QString& s) {
  return QStringLiteral("SELECT top 100 * ") + "FROM COMUNICACIONES " + "WHERE ENVIADO = False AND ISNUMERIC(TABLA) and Destino <> '" + s +
         "' AND SERVICIO <> 4 and Origen <> '0' " + "ORDER BY ID " + "UNION " + "SELECT top 1  * " + "FROM COMUNICACIONES " +
         "WHERE ENVIADO = False AND ISNUMERIC(TABLA) and Destino <> '" + s + "' AND SERVICIO = 4 and Origen <> '0' ";
}

void BM_GetComunicacion_1M(benchmark::State& state) {
  bench::BaseSitio base;
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(base.ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1, Campo2, Campo3) "
                       "VALUES (?, 22, '000000000100001', '000000000000000', 'A', ?, 'Hamburguesa', '2', 'Sin cebolla')",
                       -1, &s, nullptr);
    for (int i = 0; i < 1000000; ++i) {
      const bool pendiente = i % 1000 == 999;  // 1,000 unsent, spread over the table
      sqlite3_bind_int(s, 1, pendiente && i % 100000 == 99999 ? 4 : 2);
      sqlite3_bind_int(s, 2, pendiente ? 0 : -1);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  DAO_Conexion& dao = *base.dao;
  const QString sql = getComunicacion(QStringLiteral("000000000300001"));
  int filas = 0;
  for (auto _ : state) {
    auto rs = dao.Query(sql);
    filas = rs->recordCount();
    benchmark::DoNotOptimize(filas);
  }
  state.counters["filas"] = filas;
}
BENCHMARK(BM_GetComunicacion_1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
