// Throughput of the relay: change records per second carried end to end from one site to
// another through tamsel-hub by two tamsel-sync agents at --tick-ms 50 (real processes on
// loopback), and the hub's handling of setData requests of 100 records (form reading, JSON,
// storage and commit, without the socket).
//
// The process harness is the end-to-end tests' own, compiled into this program.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../tests/e2e/entorno_e2e.cpp"
#include "../tests/e2e/registros_e2e.cpp"
#include "hub/almacen_hub.h"
#include "hub/avisos_hub.h"
#include "base_bench.h"
#include "hub/servidor_hub.h"

namespace {

// Each iteration builds a fresh environment with a hub and two sites, queues registros rows at
// site 1 addressed to site 2, and starts both agents with a 50 ms tick. Only the wait until site
// 2's CONGEN holds at least that many rows is timed, because the timer starts after the agents are
// up.
void BM_RelevoExtremoAExtremo(benchmark::State& state) {
  const int registros = static_cast<int>(state.range(0));
  for (auto _ : state) {
    e2e::EntornoE2E env;
    if (!env.iniciarHub()) {
      state.SkipWithError("the hub did not start");
      return;
    }
    e2e::Sitio& s1 = env.crearSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00001"), QStringLiteral("Sede 1"));
    e2e::Sitio& s2 = env.crearSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00002"), QStringLiteral("Sede 2"));
    // The recursive CTE generates i = 1..registros, so with Arg(2000) one statement inserts 2000
    // rows whose Campo5 runs from 'relevo 1' to 'relevo 2000'; %2 and %3 take the two sites' idSyA
    // as Origen and Destino.
    const bool cola = e2e::ejecutar(
        s1.rutaBase, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo2, "
                                    "Campo3, Campo5, Campo6) SELECT 2, 24, '%2', '%3', 'A', 0, '07/12/2026', '110505', "
                                    "'relevo ' || i, '1000' FROM n;")
                         .arg(registros)
                         .arg(s1.idSyA, s2.idSyA));
    // An empty idSyA on site 1 means the site was not set up, so the queued rows would carry no
    // origin.
    if (s1.idSyA.isEmpty() || !cola || !env.iniciarAgente(s1, 50) || !env.iniciarAgente(s2, 50)) {
      state.SkipWithError("the sites could not be prepared");
      return;
    }
    QElapsedTimer t;
    t.start();
    const bool llegaron = e2e::esperar(
        [&] { return e2e::consultarEntero(s2.rutaBase, QStringLiteral("SELECT count(*) FROM CONGEN")) >= registros; }, 600000);
    // With UseManualTime, the reported time is only what is passed here: the wait for delivery, in
    // seconds.
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    if (!llegaron) {
      state.SkipWithError("the records did not all arrive");
      return;
    }
  }
  // With Iterations(1) this is 2000 items; the kIsRate counter divides the same count by the
  // measured time, giving records per second.
  state.SetItemsProcessed(state.iterations() * registros);
  state.counters["registros_por_s"] = benchmark::Counter(static_cast<double>(state.iterations() * registros), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelevoExtremoAExtremo)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Builds a setData form body of 100 JSON records whose ids run from lote*100+1 to lote*100+100, so
// lote 3 gives ids 301 to 400 and no two batches share an id. Each record carries Campo1 to
// Campo40 (Campo7 to Campo40 empty), and records are separated by a comma and CR LF.
QString loteDe100(int lote) {
  QString s = QStringLiteral("r=servicio/setData&idSyA=EMPRESA00100001&dato=[");
  for (int i = 0; i < 100; ++i) {
    const int id = lote * 100 + i + 1;
    if (i > 0) s += QStringLiteral(",\r\n");
    s += QStringLiteral("{\"id\":\"%1\",\"Servicio\":\"2\",\"Tabla\":\"24\",\"Origen\":\"EMPRESA00100001\","
                        "\"Destino\":\"EMPRESA00100002\",\"Funcion\":\"A\",\"Enviado\":\"False\",\"Campo1\":\"\","
                        "\"Campo2\":\"07/12/2026\",\"Campo3\":\"110505\",\"Campo4\":\"\",\"Campo5\":\"relevo %1\",\"Campo6\":\"1000\"")
             .arg(id);
    for (int c = 7; c <= 40; ++c) s += QStringLiteral(",\"Campo%1\":\"\"").arg(c);
    s += QLatin1Char('}');
  }
  return s + QLatin1Char(']');
}

// The store and server are opened once in a temporary folder and reused, so stored data grows
// across iterations. Building the body is kept outside the timed region, leaving atender's form
// reading, JSON, storage and commit.
void BM_SetDataLotesDe100(benchmark::State& state) {
  QTemporaryDir dir;
  hub::AvisosHub avisos;
  std::unique_ptr<hub::AlmacenHub> almacen = hub::abrirAlmacenHub(dir.filePath(QStringLiteral("hub.sqlite")), avisos);
  hub::ServidorHub servidor(*almacen, [](const QString&) {});
  int lote = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString cuerpo = loteDe100(lote++);
    state.ResumeTiming();
    // atender takes the body directly, without a socket; any code other than 200 stops the run
    // with an error.
    const hub::ServidorHub::Respuesta r = servidor.atender(cuerpo);
    if (r.codigo != 200) {
      state.SkipWithError("the batch was refused");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SetDataLotesDe100)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::principalQt(argc, argv); }
