// What a site key costs the hub: one Argon2id check (paid once per key and process), and a
// fetch in secure mode once the key is known (register look-up, remembered key, request
// note), against the same fetch in open mode.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "hub/almacen_hub.h"
#include "hub/avisos_hub.h"
#include "hub/claves_hub.h"
#include "hub/registro_sitios.h"
#include "base_bench.h"
#include "hub/servidor_hub.h"

namespace {

void BM_VerificarArgon2id(benchmark::State& state) {
  const QString clave = hub::nuevaClave();
  const QString hash = hub::hashClave(clave);
  for (auto _ : state) benchmark::DoNotOptimize(hub::verificarClave(clave, hash));
}
BENCHMARK(BM_VerificarArgon2id)->Unit(benchmark::kMillisecond);

void BM_GetData(benchmark::State& state) {
  const bool seguro = state.range(0) != 0;
  QTemporaryDir dir;
  hub::AvisosHub avisos;
  std::unique_ptr<hub::AlmacenHub> almacen = hub::abrirAlmacenHub(dir.filePath(QStringLiteral("hub.sqlite")), avisos);
  hub::ServidorHub servidor(*almacen, [](const QString&) {});
  const QString clave = almacen->registro().agregarSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00001"), QString());
  servidor.setModoAbierto(!seguro);
  const QString cuerpo = QStringLiteral("r=servicio/getData&idSyA=EMPRESA00100001");
  const hub::ServidorHub::Origen origen{seguro ? clave : QString(), QStringLiteral("127.0.0.1")};
  for (auto _ : state) {
    if (servidor.atender(cuerpo, origen).codigo != 200) {
      state.SkipWithError("the fetch was refused");
      return;
    }
  }
}
BENCHMARK(BM_GetData)->Arg(0)->Arg(1)->ArgName("seguro")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::principalQt(argc, argv); }
