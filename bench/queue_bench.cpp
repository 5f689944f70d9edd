// Queue throughput on a database file: storing a fetched list of 1,000 records (each stored
// and acknowledged in its own transaction), building the outbound batch from a
// COMUNICACIONES of 1,000,000 rows of which 1,000 are unsent, and purging 1,000,000 sent
// rows (with the longest single write transaction of the purge, which is how long the
// point-of-sale program may have to wait for the database).
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>
#include <memory>

#include "core/puertos.h"
#include "db/conexion.h"
#include "db/crear_base.h"
#include "db/dao_conexion.h"
#include "queue/cola_comunicaciones.h"

namespace {

class AvisosSilenciosos : public Avisos {
 public:
  void escribirConsola(const QString&) override {}
  void mostrarGlobo(const QString&, int, const QString&, int) override {}
  void mostrarMensaje(const QString&, IconoMensaje, const QString&) override {}
  QString pedirTexto(const QString&, const QString&, const QString& porDefecto) override { return porDefecto; }
  void procesarEventos() override {}
};

// A database file in a temporary folder with an open connection and the queue over it.
struct BaseBench {
  BaseBench() {
    ruta = dir.filePath(QStringLiteral("pos.mdb"));
    sitio = db::crearBaseDatos(ruta, QStringLiteral("0000000001"), QStringLiteral("00001"), QStringLiteral("Bench"),
                               QDate(2026, 12, 7));
    dao = std::make_unique<DAO_Conexion>(avisos);
    dao->setDataFile(ruta);
    dao->conectar();
    cola = std::make_unique<ColaComunicaciones>(*dao);
  }
  QTemporaryDir dir;
  QString ruta;
  QString sitio;
  AvisosSilenciosos avisos;
  std::unique_ptr<DAO_Conexion> dao;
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

void BM_setComunicacion(benchmark::State& state) {
  BaseBench base;
  const int n = static_cast<int>(state.range(0));
  int siguiente = 1;
  for (auto _ : state) {
    state.PauseTiming();
    base.dao->comando(QStringLiteral("DELETE FROM COMUNICACIONES"));
    const JsonValor lista = listaRecibida(siguiente, n, base.sitio);
    siguiente += n;
    state.ResumeTiming();
    benchmark::DoNotOptimize(base.cola->setComunicacion(lista));
  }
  state.counters["registros/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_setComunicacion)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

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

BENCHMARK_MAIN();
