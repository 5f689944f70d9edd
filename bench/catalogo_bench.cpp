// Lookups by name and code on catalogue tables of 50,000 rows, as the catalogue handlers
// and loaders run them through DAO_Conexion (case-insensitive for every Windows-1252 letter):
// - existeProducto's "SELECT NombreProducto FROM ProductoS WHERE nombreProducto = ?" with the
//   name in other capitals than stored;
// - getInsumoPorNombre's "SELECT * FROM INSUMOS AS I WHERE i.Nombre = ?";
// - existeInsumo by code, "SELECT Nombre FROM Insumos WHERE Codigo = ?";
// - a name that matches no row.
// Target: well under a millisecond per lookup.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>

#include "core/puertos.h"
#include "db/crear_base.h"
#include "db/dao_conexion.h"
#include "base_bench.h"

namespace {

constexpr int kFilas = 50000;

QString nombre(int i) { return QStringLiteral("Café con azúcar y limón número %1").arg(i); }

struct Catalogo : bench::BaseSitio {
  Catalogo() {
    DAO_Conexion& dao = *this->dao;
    Transaccion t(dao);
    for (int i = 0; i < kFilas; ++i) {
      dao.comandoDatos(QStringLiteral("INSERT INTO INSUMOS (Codigo, Nombre) VALUES (?, ?)"),
                       {Variant(QString::number(100000 + i)), Variant(nombre(i).left(50))});
      dao.comandoDatos(QStringLiteral("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto) VALUES (?, ?)"),
                       {Variant(100000 + i), Variant(nombre(i))});
    }
    t.commit();
  }
};

Catalogo& catalogo() {
  static Catalogo c;
  return c;
}

void buscar(benchmark::State& state, const QString& sql, bool porCodigo, bool existe) {
  Catalogo& c = catalogo();
  int i = 0;
  for (auto _ : state) {
    const int k = (i++ * 7919) % kFilas;
    const QString clave = porCodigo ? QString::number(100000 + k) : (existe ? nombre(k).toUpper() : nombre(k) + QStringLiteral("x"));
    auto rs = c.dao->Query(sql, {Variant(porCodigo ? clave : clave.left(sql.contains(QLatin1String("INSUMOS")) ? 50 : 255))});
    if (DAO_Conexion::RsVacio(rs) == existe) state.SkipWithError("unexpected lookup result");
  }
}

void BM_ProductoPorNombreEnMayusculas(benchmark::State& state) {
  buscar(state, QStringLiteral("SELECT NombreProducto FROM ProductoS WHERE nombreProducto = ?"), false, true);
}
void BM_InsumoPorNombreEnMayusculas(benchmark::State& state) {
  buscar(state, QStringLiteral("SELECT * FROM INSUMOS AS I WHERE i.Nombre = ?"), false, true);
}
void BM_InsumoPorCodigo(benchmark::State& state) {
  buscar(state, QStringLiteral("SELECT Nombre FROM Insumos WHERE Codigo = ?"), true, true);
}
void BM_ProductoInexistente(benchmark::State& state) {
  buscar(state, QStringLiteral("SELECT NombreProducto FROM ProductoS WHERE nombreProducto = ?"), false, false);
}

BENCHMARK(BM_ProductoPorNombreEnMayusculas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsumoPorNombreEnMayusculas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsumoPorCodigo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductoInexistente)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
