// The apply pass over 10,000 mixed received records on a database file: supplies, products,
// recipe lines, branches, users, inventory movements and positional copies (MovInv, ConGen,
// CxPg), each applied and deleted in its own savepoint, batches committed with
// synchronous=FULL. Prints the records per second against 20,000.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>
#include <memory>

#include "apply/aplicador_comunicaciones.h"
#include "apply/operaciones_terceros.h"
#include "core/puertos.h"
#include "core/valores_programa.h"
#include "db/conexion.h"
#include "db/crear_base.h"
#include "db/dao_conexion.h"
#include "orders/cargador_entidades.h"
#include "queue/cola_comunicaciones.h"
#include "base_bench.h"
#include "razones.h"

namespace {

// Fixed clock at 10:30 on 2026-12-07, the business date the base is created with and the date the
// received records carry, so each repetition sees the same moment.
class RelojQuieto : public Reloj {
 public:
  QDateTime ahora() const override { return QDateTime(QDate(2026, 12, 7), QTime(10, 30)); }
};

// Origin given to every received record this benchmark stores.
constexpr const char* kOrigen = "000000000200001";

// A database with 500 supplies, 100 parties (one of them this business) and the pass over it.
struct BaseAplicacion : bench::BaseSitio {
  BaseAplicacion() {
    // Seeds supplies 'BASE 1' to 'BASE 500' and parties 'DOC 1' to 'DOC 100', which the received
    // records name, and sets the identification value to 'DOC 1'; the DELETE first keeps exactly
    // one such row.
    dao->conexion().ejecutarGuion(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo, UInvC) SELECT i, 'BASE ' || i, 'MP', 10, 0 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
        "INSERT INTO TERCEROS (IdDocumento, Nombre, representante, TipoDocumento, Persona, regimen, Ciudad, Mail, "
        "Comentarios, FNacimiento, FIngreso, FRetiro) "
        "SELECT 'DOC ' || i, 'TERCERO ' || i, '', 'CC', 'N', 'S', 'C', '', '', '2000-01-01', '2020-01-01', "
        "'2000-01-01' FROM n;"
        "DELETE FROM XX0100 WHERE NOMBRE = 'Numero Identificacion';"
        "INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES ('Numero Identificacion', 'DOC 1')"));
    // Order matters: each object takes references to the ones built before it, and reloj and
    // valores are declared ahead of these pointers, so they are built first and destroyed last.
    cola = std::make_unique<ColaComunicaciones>(*dao);
    cargador = std::make_unique<CargadorEntidades>(*dao, valores, reloj);
    terceros = std::make_unique<OperacionesTerceros>(*dao, *cola, *cargador, reloj);
    aplicador = std::make_unique<AplicadorComunicaciones>(*dao, *cola, *cargador, *terceros, valores, reloj);
  }

  void recibir(int tabla, const QString& funcion, const QStringList& campos) {
    BaseSitio::recibir(tabla, QString::fromLatin1(kOrigen), funcion, campos);
  }

  // n received records, ten kinds in turn.
  void recibirMezcla(int n) {
    // One transaction around all inserts, so setup commits once instead of per record.
    Transaccion t(*dao);
    for (int r = 0; r < n; ++r) {
      const QString s = QString::number(r);
      // r % 10 picks the kind: 0 and 1 supplies, 2 products, 3 recipe lines, 4 branches, 5 users,
      // 6 and 7 table 16, 8 movements, 9 tables 24 or 11.
      switch (r % 10) {
        case 0:
        case 1: {
          // Codes repeat: r=0 and r=500 both give 1000; with n=10000 only 100 distinct codes
          // occur, 20 times each, so most supply records hit an existing code.
          const QString codigo = QString::number(1000 + r % 500);
          recibir(1, "A", {codigo, "NUEVO " + codigo, "1", "", "Materia Prima", "", "", "", "Kilo"});
          break;
        }
        case 2:
          recibir(2, "A", {QString::number(5000 + r), "PRODUCTO " + s, "Platos", "COCINA", "", "", "1", "", "12000",
                           "", "", "", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
          break;
        case 3:
          // Among r ending in 3, r % 50 is 3, 13, 23, 33 or 43, so one in five is a deletion.
          if (r % 50 == 3) {
            recibir(3, "E", {"BASE " + QString::number(1 + r % 500)});
          } else {
            recibir(3, "A", {"", "", "", "BASE " + QString::number(1 + r % 500), "BASE " + QString::number(1 + (r / 7) % 500),
                             "0.5", "Kilo", "Ingrediente", "", "", "", ""});
          }
          break;
        case 4:
          // Five-digit branch code: r=4 gives "00004", and r=204 gives it again, so only 20
          // distinct branches occur.
          recibir(13, "A", {"", "", "", QStringLiteral("%1").arg(r % 200, 5, 10, QLatin1Char('0')), "Sucursal " + s,
                            "Calle " + s, "555" + s, "0000000009"});
          break;
        case 5:
          // r ending in 5 gives DOC 6, 16, …, 96, all seeded parties.
          recibir(25, "A", {"", "12", "Usuario " + s, "clave", "DOC " + QString::number(1 + r % 100), "nick" + s,
                            "Cajero", "Caja", "Local", "01/12/2026", "1000", "", "", "", "", "Calle", "300"});
          break;
        case 6:
        case 7:
          recibir(16, "A", {"", "", "BASE " + QString::number(1 + r % 500), "Remision", "", "08:00:00", "07/12/2026",
                            "4", "detalle", "ana", "7", "100", "Kilo", "F-1", "", "3", "", "RR-" + s});
          break;
        case 8:
          recibir(8, "A", {"", QString::number(1 + r % 500), "BASE", "Salida", "0", "09:00:00", "07/12/2026", "2",
                           "traslado", "ana"});
          break;
        default:
          // r=9, 29, 49… go to table 24; r=19, 39… to table 11.
          if (r % 20 == 9) {
            recibir(24, "A", {"", "07/12/2026", "1105", "DOC 1", "Venta", "1000", "0", "F-" + s, "ana"});
          } else {
            recibir(11, "A", {"", "3", "Cuenta", "TERCERO", "1", "5000", "07/12/2026", "10:00:00", "Pendiente"});
          }
      }
    }
    t.commit();
  }

  RelojQuieto reloj;
  ValoresPrograma valores;
  std::unique_ptr<ColaComunicaciones> cola;
  std::unique_ptr<CargadorEntidades> cargador;
  std::unique_ptr<OperacionesTerceros> terceros;
  std::unique_ptr<AplicadorComunicaciones> aplicador;
};

void BM_aplicarComunicacion(benchmark::State& state) {
  // Building and filling the base is paused, so only aplicarComunicacion is timed.
  const int n = static_cast<int>(state.range(0));
  int pendientes = 0;
  int avisos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto base = std::make_unique<BaseAplicacion>();
    base->recibirMezcla(n);
    state.ResumeTiming();
    base->aplicador->aplicarComunicacion();
    state.PauseTiming();
    // Records still addressed to this site after the pass; -1 if the count comes back null.
    auto rs = base->dao->Query(QStringLiteral("SELECT COUNT(*) AS c FROM COMUNICACIONES WHERE Destino = ?"),
                               {Variant(base->sitio)});
    pendientes = rs->fieldValue(0).esNulo() ? -1 : static_cast<int>(rs->fieldValue(0).entero64());
    avisos = base->avisos.lineas;
    // Teardown, including removal of the temporary folder, stays outside the timing.
    base.reset();
    state.ResumeTiming();
  }
  // The rate is n times iterations over elapsed time, i.e. records per second.
  state.counters["registros/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pendientes"] = pendientes;
  state.counters["avisos"] = avisos;
}
// One iteration per repetition, because each needs a fresh base; real time counts the synchronous
// disk waits.
BENCHMARK(BM_aplicarComunicacion)->Arg(10000)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return razones::ejecutar(argc, argv, [](const razones::Medianas& m) {
    const double porSegundo = m.valor("BM_aplicarComunicacion/10000", "registros/s");
    // The CPU median is in milliseconds, so dividing by 1000 gives seconds: 400 ms would give
    // 25,000 records per CPU second, a ratio of 1.25 against 20,000.
    const double porSegundoCpu = 10000 / (m.valor("BM_aplicarComunicacion/10000", "cpu") / 1000);
    std::printf("Registros mezclados por segundo (mediana): %.0f; por segundo de CPU: %.0f\n", porSegundo, porSegundoCpu);
    razones::imprimir("registros/s / 20.000 (tiempo real)", porSegundo, 20000, "objetivo >= 1");
    razones::imprimir("registros por s de CPU / 20.000", porSegundoCpu, 20000, "objetivo >= 1");
  });
}
