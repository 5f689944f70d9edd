// Queue throughput on a database file: storing a fetched list of 1,000 records (the list in
// one transaction, each record stored and acknowledged in its own savepoint), against the same
// statements and transaction shape written by hand on raw SQLite, with the ratio printed;
// building the outbound batch from a COMUNICACIONES of 1,000,000 rows of which 1,000 are unsent;
// and purging 1,000,000 sent rows (with the longest single write transaction of the purge, which
// is how long the point-of-sale program may have to wait for the database).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>
#include <QTemporaryDir>
#include <memory>

#include "core/puertos.h"
#include "db/conexion.h"
#include "db/crear_base.h"
#include "db/dao_conexion.h"
#include "db/dialecto_jet.h"
#include "db/funciones_sql.h"
#include "queue/cola_comunicaciones.h"
#include "base_bench.h"
#include "razones.h"

namespace {

// A database file in a temporary folder with an open connection and the queue over it.
struct BaseBench : bench::BaseSitio {
  BaseBench() : cola(std::make_unique<ColaComunicaciones>(*dao)) {}
  std::unique_ptr<ColaComunicaciones> cola;
};

// A fetched list as the server sends it: every member a string, twelve payload fields.
JsonValor listaRecibida(int desde, int cantidad, const QString& sitio) {
  JsonValor lista = JsonValor::arreglo();
  for (int i = desde; i < desde + cantidad; ++i) {
    JsonValor e = JsonValor::objeto();
    e.agregarMiembro(QStringLiteral("id"), JsonValor::texto(QString::number(i)));
    e.agregarMiembro(QStringLiteral("Servicio"), JsonValor::texto(QStringLiteral("2")));
    e.agregarMiembro(QStringLiteral("Tabla"), JsonValor::texto(QStringLiteral("22")));
    e.agregarMiembro(QStringLiteral("Origen"), JsonValor::texto(QStringLiteral("000000000100002")));
    e.agregarMiembro(QStringLiteral("Destino"), JsonValor::texto(sitio));
    e.agregarMiembro(QStringLiteral("Funcion"), JsonValor::texto(QStringLiteral("A")));
    e.agregarMiembro(QStringLiteral("Enviado"), JsonValor::texto(QStringLiteral("False")));
    for (int c = 1; c <= 12; ++c)
      e.agregarMiembro(QStringLiteral("Campo%1").arg(c), JsonValor::texto(QStringLiteral("valor %1 del pedido %2").arg(c).arg(i)));
    lista.agregarElemento(e);
  }
  return lista;
}

// Stores fresh lists of state.range(0) records into an emptied COMUNICACIONES with `almacenar`.
template <typename F>
void medirAlmacen(benchmark::State& state, BaseBench& base, F almacenar) {
  const int n = static_cast<int>(state.range(0));
  int siguiente = 1;
  for (auto _ : state) {
    state.PauseTiming();
    base.dao->comando(QStringLiteral("DELETE FROM COMUNICACIONES"));
    const JsonValor lista = listaRecibida(siguiente, n, base.sitio);
    siguiente += n;
    state.ResumeTiming();
    benchmark::DoNotOptimize(almacenar(lista));
  }
  state.counters["registros/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_setComunicacion(benchmark::State& state) {
  BaseBench base;
  medirAlmacen(state, base, [&](const JsonValor& lista) { return base.cola->setComunicacion(lista); });
}
BENCHMARK(BM_setComunicacion)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// setComunicacion's work on raw SQLite: the two duplicate tests, the insert of the record and
// of its acknowledgement, each record in a savepoint of one transaction, with the members read
// from the same parsed list and the numbers converted by hand. The statements are the ones our
// layer hands to SQLite (the duplicate tests compare through the case-folded index key), taken
// from the translator once and prepared here by hand, with the same functions registered.
class AlmacenCrudo {
 public:
  AlmacenCrudo(const QString& ruta, db::Conexion& traductor) {
    sqlite3_open_v2(ruta.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    db::registrarFuncionesJet(db_);
    QByteArray insert = "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado";
    for (int i = 1; i <= 40; ++i) insert += ", Campo" + QByteArray::number(i);
    insert += ") VALUES (?" + QByteArray(", ?").repeated(45) + ")";
    const auto esquema = [&](const QString& t) { return traductor.tabla(t); };
    const auto nativa = [&](const QString& jet) { return db::traducirJet(jet, esquema).sql.toUtf8(); };
    const QByteArray textos[] = {
        nativa(QStringLiteral("SELECT count(*) as cnt FROM COMUNICACIONES WHERE CAMPO40 = ?")),
        nativa(QStringLiteral("SELECT count(*) as cnt FROM COMUNICACIONES WHERE servicio = 0 and destino = "
                              "'000000000000000' and CAMPO1 = ?")),
        insert,
        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1) "
        "VALUES (0, ?, ?, '000000000000000', 'A', 0, ?)",
        "BEGIN IMMEDIATE", "SAVEPOINT r", "RELEASE r", "COMMIT"};
    for (const QByteArray& t : textos) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, t.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("bench: no se pudo preparar %s: %s", t.constData(), sqlite3_errmsg(db_));
      s_.push_back(st);
    }
  }
  ~AlmacenCrudo() {
    for (sqlite3_stmt* st : s_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  int almacenar(const JsonValor& lista) {
    static const QStringList nombres = [] {
      QStringList n = {"Servicio", "Tabla", "Origen", "Destino", "Funcion", "Enviado"};
      for (int i = 1; i <= 39; ++i) n << QStringLiteral("Campo%1").arg(i);
      return n;
    }();
    int cuenta = 0;
    correr(s_[4]);
    for (const JsonValor& e : lista.elementos()) {
      const QByteArray id = e.miembro(QStringLiteral("id"))->aTexto().toUtf8();
      ++cuenta;
      correr(s_[5]);
      if (contar(s_[0], id) == 0 && contar(s_[1], id) == 0) {
        sqlite3_stmt* st = s_[2];
        for (int i = 0; i < nombres.size(); ++i) {
          const JsonValor* m = e.miembro(nombres[i]);
          const QString v = m ? m->aTexto() : QString();
          if (i < 2) sqlite3_bind_int(st, i + 1, v.toInt());
          else if (i == 5) sqlite3_bind_int(st, i + 1, v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? -1 : 0);
          else sqlite3_bind_text(st, i + 1, v.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(st, 46, id.constData(), static_cast<int>(id.size()), SQLITE_STATIC);
        correr(st);
        sqlite3_stmt* acuse = s_[3];
        sqlite3_bind_int(acuse, 1, e.miembro(QStringLiteral("Tabla"))->aTexto().toInt());
        sqlite3_bind_text(acuse, 2, e.miembro(QStringLiteral("Destino"))->aTexto().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(acuse, 3, id.constData(), static_cast<int>(id.size()), SQLITE_STATIC);
        correr(acuse);
      }
      correr(s_[6]);
    }
    correr(s_[7]);
    return cuenta;
  }

 private:
  static void correr(sqlite3_stmt* st) {
    sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  static int contar(sqlite3_stmt* st, const QByteArray& id) {
    sqlite3_bind_text(st, 1, id.constData(), static_cast<int>(id.size()), SQLITE_STATIC);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_reset(st);
    return n;
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> s_;
};

void BM_setComunicacionCrudo(benchmark::State& state) {
  BaseBench base;
  AlmacenCrudo crudo(base.ruta, base.dao->conexion());
  medirAlmacen(state, base, [&](const JsonValor& lista) { return crudo.almacenar(lista); });
}
BENCHMARK(BM_setComunicacionCrudo)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_getComunicacion(benchmark::State& state) {
  BaseBench base;
  const int total = static_cast<int>(state.range(0));
  const int pendientes = static_cast<int>(state.range(1));
  const int paso = total / pendientes;
  // Sent rows not yet purged, with the unsent ones spread evenly among them; a few of the
  // unsent are service requests.
  base.dao->conexion().ejecutarGuion(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1, Campo2, "
                     "Campo3, Campo4, Campo5, Campo6, Campo7, Campo8) "
                     "SELECT CASE WHEN i % %3 = 0 THEN 4 ELSE 2 END, 22, '%4', '000000000000000', 'A', "
                     "CASE WHEN i % %2 = 0 THEN 0 ELSE -1 END, 'pedido ' || i, 'MESA 2001', '2026-12-07', '12:30:00', "
                     "'Hamburguesa doble', '2', '18500', 'sin cebolla' FROM n")
          .arg(total)
          .arg(paso)
          .arg(paso * 250)
          .arg(base.sitio));
  qint64 bytes = 0;
  for (auto _ : state) {
    const QString lote = base.cola->getComunicacion();
    bytes += lote.size();
    benchmark::DoNotOptimize(lote.constData());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_getComunicacion)->Args({1000000, 1000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_eliminarEnviados(benchmark::State& state) {
  BaseBench base;
  const int total = static_cast<int>(state.range(0));
  ColaComunicaciones::ResultadoPurga r;
  for (auto _ : state) {
    state.PauseTiming();
    // Sent rows with a realistic payload, and every hundredth row still unsent (it stays).
    base.dao->conexion().ejecutarGuion(
        QStringLiteral("DELETE FROM COMUNICACIONES; "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1, Campo2, "
                       "Campo3, Campo4, Campo5, Campo6, Campo7, Campo8) "
                       "SELECT 2, 6, '%2', '000000000000000', 'A', CASE WHEN i % 100 = 0 THEN 0 ELSE -1 END, 'pedido ' || i, "
                       "'2001', 'Hamburguesa doble', '-2', '2026-12-07', 'Cliente Domicilios', 'Cliente Domicilios', "
                       "'Pendiente' FROM n")
            .arg(total)
            .arg(base.sitio));
    state.ResumeTiming();
    r = base.cola->eliminarEnviados();
  }
  state.counters["filas"] = r.filas;
  state.counters["tandas"] = r.tandas;
  state.counters["tanda_max_ms"] = static_cast<double>(r.tandaMasLargaMs);
  state.counters["tandas_100ms"] = r.tandasDeMasDe100Ms;
}
BENCHMARK(BM_eliminarEnviados)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return razones::ejecutar(argc, argv, [](const razones::Medianas& m) {
    razones::imprimir("setComunicacion / SQLite crudo, 1.000 registros (tiempo real)", m.valor("BM_setComunicacion/1000"),
                      m.valor("BM_setComunicacionCrudo/1000"), "objetivo <= 1,2");
    razones::imprimir("setComunicacion / SQLite crudo, 1.000 registros (CPU)", m.valor("BM_setComunicacion/1000", "cpu"),
                      m.valor("BM_setComunicacionCrudo/1000", "cpu"), "objetivo <= 1,2");
  });
}
