// Delivery orders applied by the apply pass while COMANDAS already holds the day's sales:
// orders of 4 lines, each order for a new customer (so each books a new delivery table),
// with 1,000 and with 100,000 sales rows already in COMANDAS. The rate must not fall with
// the size of the table; the program prints the ratio of the two rates.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>
#include <memory>

#include "apply/servicios.h"
#include "base_bench.h"
#include "core/puertos.h"
#include "core/valores_programa.h"
#include "db/conexion.h"
#include "db/crear_base.h"
#include "db/dao_conexion.h"
#include "queue/registro_cambio.h"
#include "razones.h"

namespace {

class RelojQuieto : public Reloj {
 public:
  QDateTime ahora() const override { return QDateTime(QDate(2026, 12, 7), QTime(20, 30)); }
};

constexpr int kPedidosPorIteracion = 50;
constexpr int kLineasPorPedido = 4;

// A site database whose COMANDAS holds `ventas` rows of the day: table sales on the dining
// room's tables, closed and pending, and delivery accounts of other customers on tables 2002
// to 2101.
struct BasePedidos : bench::BaseSitio {
  explicit BasePedidos(int ventas) {
    valores.fechaTrabajo = QStringLiteral("2026-12-07");
    dao->conexion().ejecutarGuion(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                       "INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, PrecioUnidad, Negocio, Categoria, ImpX) "
                       "SELECT 100 + i, 'PRODUCTO ' || i, 1000 * i, 'Cocina', 'Platos', 1 FROM n;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                       "INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo) SELECT 100 + i, 'INSUMO ' || i, 'MP', 50 FROM n;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO COMANDAS (CodigoAB, idmesa, nombreproducto, cantidad, fecha, mesero, nick, estado, "
                       "concepto, hora, valor, Tercero, idFactura) "
                       "SELECT 100 + i % 40, CASE WHEN i % 10 = 0 THEN CAST(2002 + (i / 10) % 100 AS TEXT) "
                       "ELSE CAST(1 + i % 40 AS TEXT) END, 'PRODUCTO ' || (i % 40), -1, '2026-12-07', 'Ana', 'ana', "
                       "CASE WHEN i % 7 = 0 THEN 'Pendiente' ELSE 'Cerrada' END, "
                       "CASE WHEN i % 25 = 0 THEN 'Impresion' ELSE 'Ventas' END, '12:00:00', 1000, "
                       "CASE WHEN i % 10 = 0 THEN CAST(1000000 + i AS TEXT) ELSE '0' END, 0 FROM n;"
                       "ANALYZE")
            .arg(ventas));
    servicios = std::make_unique<ServiciosSincronizador>(*dao, valores, reloj, avisos);
  }

  void recibir(const QStringList& campos) {
    BaseSitio::recibir(22, registroCambio::servidorCentral(), QStringLiteral("A"), campos);
  }

  // n orders of four lines; the first line of each carries a new customer.
  void recibirPedidos(int n) {
    Transaccion t(*dao);
    for (int k = 0; k < n; ++k) {
      const int pedido = siguientePedido++;
      for (int l = 0; l < kLineasPorPedido; ++l) {
        QStringList c = {QString::number(101 + (pedido + l) % 40), QString::number(1 + l % 2), QStringLiteral("sin sal")};
        if (l == 0)
          c << QStringLiteral("CLIENTE %1").arg(pedido) << QStringLiteral("CALLE %1").arg(pedido)
            << QStringLiteral("310%1").arg(pedido, 7, 10, QLatin1Char('0'));
        else
          c << QString() << QString() << QString();
        if (l == 1) c << QString::number(101 + pedido % 60);
        recibir(c);
      }
    }
    t.commit();
  }

  int siguientePedido = 1;
  RelojQuieto reloj;
  ValoresPrograma valores;
  std::unique_ptr<ServiciosSincronizador> servicios;
};

void BM_PedidosDomicilio(benchmark::State& state) {
  BasePedidos base(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    base.recibirPedidos(kPedidosPorIteracion);
    state.ResumeTiming();
    base.servicios->aplicador().aplicarComunicacion();
  }
  auto rs = base.dao->Query(QStringLiteral("SELECT COUNT(*) AS c FROM COMUNICACIONES WHERE Destino = ?"), {Variant(base.sitio)});
  state.counters["pendientes"] = static_cast<double>(rs->fieldValue(0).entero64());
  state.counters["avisos"] = base.avisos.lineas;
  state.counters["lineas/s"] =
      benchmark::Counter(kPedidosPorIteracion * kLineasPorPedido, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PedidosDomicilio)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(4)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return razones::ejecutar(argc, argv, [](const razones::Medianas& m) {
    const double chica = m.valor("BM_PedidosDomicilio/1000", "lineas/s");
    const double grande = m.valor("BM_PedidosDomicilio/100000", "lineas/s");
    // The same rates over the process's CPU time, which a loaded machine disturbs less.
    const double lineas = kPedidosPorIteracion * kLineasPorPedido;
    const double chicaCpu = lineas / (m.valor("BM_PedidosDomicilio/1000", "cpu") / 1000);
    const double grandeCpu = lineas / (m.valor("BM_PedidosDomicilio/100000", "cpu") / 1000);
    std::printf("Líneas de pedido por segundo (mediana): %.0f con 1.000 filas en COMANDAS, %.0f con 100.000; "
                "por segundo de CPU: %.0f y %.0f\n",
                chica, grande, chicaCpu, grandeCpu);
    razones::imprimir("lineas/s con 100.000 filas / con 1.000", grande, chica, "objetivo >= 0,7");
    razones::imprimir("lineas/s con 100.000 filas / 2.000", grande, 2000, "objetivo >= 1");
    razones::imprimir("lineas por s de CPU con 100.000 filas / 2.000", grandeCpu, 2000, "objetivo >= 1");
  });
}
