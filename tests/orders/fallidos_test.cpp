// Records that fail to apply: retried with backoff on the injected clock, set aside after
// the last attempt, never lost; orders split over passes, retries and restarts land whole on
// one table; the "Domicilios Nuevos" balloon shows once, only for committed work.
#include <sqlite3.h>

#include "entorno_pedidos.h"
#include "queue/registros_fallidos.h"

namespace {

QMap<int, QString> impresion(const QString& telefono) { return {{1, telefono}, {2, QStringLiteral("Impresion Cuenta")}}; }

const QString kAna = QStringLiteral("3001110000");
const QString kBeto = QStringLiteral("3002220000");

class Fallidos : public EntornoPedidos {
 protected:
  void SetUp() override {
    EntornoPedidos::SetUp();
    producto(101, QStringLiteral("Hamburguesa"), 12000);
    producto(102, QStringLiteral("Gaseosa"), 3000);
  }

  RegistrosFallidos& fallidos() { return servicios().aplicador().fallidos(); }
  int32_t ultimoId() { return contar("SELECT MAX(id) FROM COMUNICACIONES"); }
  int intentos(int32_t id) { return contar("SELECT Intentos FROM COMUNICACIONES_FALLIDAS WHERE id = ?", {Variant(id)}); }
  bool apartado(int32_t id) {
    return contar("SELECT COUNT(*) FROM COMUNICACIONES_FALLIDAS WHERE id = ? AND Apartado <> 0", {Variant(id)}) == 1;
  }
  // The delivery table of the lines of a product.
  QString mesaDe(const QString& nombreProducto) {
    return texto("SELECT MIN(idmesa) FROM COMANDAS WHERE CONCEPTO = 'Ventas' AND nombreproducto = ?", {Variant(nombreProducto)});
  }
  int lineasEnMesa(const QString& mesa) {
    return contar("SELECT COUNT(*) FROM COMANDAS WHERE CONCEPTO = 'Ventas' AND idmesa = ?", {Variant(mesa)});
  }
  int lineasDeConsolaCon(const QString& t) {
    int n = 0;
    for (const QString& l : avisos().consola) n += l.contains(t) ? 1 : 0;
    return n;
  }
  void refusar(const char* sql) {
    sqlite3* otra = nullptr;
    ASSERT_EQ(sqlite3_open(dao().dataFile().toUtf8().constData(), &otra), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(otra, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(otra);
  }
};

TEST(EsperaEntreIntentos, DuplicaDesdeCincoSegundosHastaDiezMinutos) {
  const std::pair<int, int> casos[] = {{1, 5}, {2, 10}, {3, 20}, {4, 40}, {5, 80}, {6, 160}, {7, 320}, {8, 600}, {20, 600}};
  for (const auto& [intentos, segundos] : casos) EXPECT_EQ(RegistrosFallidos::esperaSegundos(intentos), segundos) << intentos;
}

// A line of a product not known yet fails; it is tried again only when its wait is over,
// with one console line per attempt, and after the last attempt it is set aside and kept.
TEST_F(Fallidos, SeReintentaConEsperaCrecienteYSeApartaSinPerderse) {
  recibir(22, "A", conCliente(linea("999"), "Ana", kAna));
  const int32_t id = ultimoId();
  recibir(22, "A", conCliente(linea("101"), "Beto", kBeto));
  aplicar();
  EXPECT_EQ(intentos(id), 1);
  EXPECT_EQ(lineasDeConsolaCon(QStringLiteral("Registro %1 ").arg(id)), 1);
  EXPECT_TRUE(avisos().consolaContiene(QStringLiteral("\"999\", que no existe")));
  EXPECT_EQ(lineasComandas(), 1);  // the record behind it is applied

  // Passes before the wait is over do not touch it.
  for (int i = 0; i < 3; ++i) aplicar();
  reloj_.avanzar(4);
  aplicar();
  EXPECT_EQ(intentos(id), 1);
  EXPECT_EQ(lineasDeConsolaCon(QStringLiteral("Registro %1 ").arg(id)), 1);

  int esperado = 1;
  while (!apartado(id)) {
    ASSERT_LT(esperado, RegistrosFallidos::kMaximoIntentos);
    reloj_.avanzar(RegistrosFallidos::esperaSegundos(esperado));
    aplicar();
    aplicar();
    ASSERT_EQ(intentos(id), ++esperado);
  }
  EXPECT_EQ(esperado, RegistrosFallidos::kMaximoIntentos);
  EXPECT_EQ(lineasDeConsolaCon(QStringLiteral("Registro %1 ").arg(id)), RegistrosFallidos::kMaximoIntentos);
  EXPECT_TRUE(avisos().consolaContiene(QStringLiteral("apartado tras 20 intentos")));

  // Set aside: kept, listed, never tried again on its own.
  reloj_.avanzar(3600);
  aplicar();
  EXPECT_EQ(intentos(id), RegistrosFallidos::kMaximoIntentos);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE id = ?", {Variant(id)}), 1);
  const ResumenFallidos r = fallidos().resumen();
  EXPECT_EQ(r.apartados, 1);
  EXPECT_EQ(r.reintentando, 0);
  const auto lista = fallidos().listar();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].id, id);
  EXPECT_EQ(lista[0].tabla, 22);
  EXPECT_EQ(lista[0].campo1, "999");
  EXPECT_TRUE(lista[0].apartado);
  EXPECT_TRUE(lista[0].ultimoError.contains("no existe"));

  // Once the product exists, a retry books the line on its customer's table.
  producto(999, QStringLiteral("Sopa"), 9000);
  EXPECT_EQ(fallidos().reintentar(0), 1);
  aplicar();
  EXPECT_EQ(lineasComandas(), 2);
  EXPECT_EQ(mesaDe("Sopa"), "2003");  // Ana's own table, after Beto's
  EXPECT_EQ(fallidos().resumen().apartados, 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES_FALLIDAS"), 0);
}

// The line of an order that had to wait goes to its own customer's table when it is
// retried, even though another customer's order came in between.
TEST_F(Fallidos, LineaReintentadaVuelveASuClienteAunqueHayaOtroPedidoEnMedio) {
  recibir(22, "A", conCliente(linea("101"), "Ana", kAna));
  recibir(22, "A", linea("999"));  // Ana's, product not known yet
  aplicar();
  recibir(22, "A", conCliente(linea("101"), "Beto", kBeto));
  recibir(22, "A", linea("102"));  // Beto's
  aplicar();
  producto(999, QStringLiteral("Sopa"), 9000);
  reloj_.avanzar(RegistrosFallidos::kPrimeraEsperaSegundos);
  aplicar();
  recibir(22, "A", linea("102", "2"));  // Beto's again: the retried line did not change that
  aplicar();

  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES"), contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Destino <> ?",
                                                                   {Variant(dao().getSyASys())}));
  const QString mesaAna = texto("SELECT MIN(idmesa) FROM COMANDAS WHERE ClienteTelefono = ?", {Variant(kAna)});
  const QString mesaBeto = texto("SELECT MIN(idmesa) FROM COMANDAS WHERE ClienteTelefono = ?", {Variant(kBeto)});
  EXPECT_EQ(mesaAna, "2002");
  EXPECT_EQ(mesaBeto, "2003");
  EXPECT_EQ(mesaDe("Sopa"), mesaAna);
  EXPECT_EQ(lineasEnMesa(mesaAna), 2);
  EXPECT_EQ(lineasEnMesa(mesaBeto), 3);
}

// A customer line applied in one pass, or by an agent that then stopped, is still the
// current customer for the next lines.
TEST_F(Fallidos, ClienteActualSeConservaEntrePasadasYReinicios) {
  recibir(22, "A", conCliente(linea("101"), "Ana", kAna));
  aplicar();
  recibir(22, "A", linea("102"));
  aplicar();
  // A restart: new services over the same database.
  servicios_.reset();
  servicios_ = std::make_unique<ServiciosSincronizador>(dao(), valores_, reloj_, avisos());
  recibir(22, "A", linea("101", "3"));
  aplicar();
  EXPECT_EQ(lineasEnMesa("2002"), 3);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE CONCEPTO = 'Ventas' AND ClienteTelefono = ?", {Variant(kAna)}), 3);
}

// The print request of an order waits for the order's line that fails, then both book on
// the customer's table and the balloon shows once.
TEST_F(Fallidos, ImpresionEsperaALaLineaYElGloboSaleUnaVez) {
  recibir(22, "A", conCliente(linea("999"), "Ana", kAna));
  recibir(22, "A", impresion(kAna));
  const int32_t idImpresion = ultimoId();
  aplicar();
  EXPECT_EQ(intentos(idImpresion), 1);
  EXPECT_TRUE(avisos().consolaContiene(QStringLiteral("espera 1 registro(s) anteriores")));
  EXPECT_TRUE(avisos().globos.empty());
  EXPECT_EQ(lineasComandas(), 0);

  producto(999, QStringLiteral("Sopa"), 9000);
  reloj_.avanzar(RegistrosFallidos::kPrimeraEsperaSegundos);
  aplicar();
  aplicar();
  EXPECT_EQ(avisos().globos.size(), 1u);
  EXPECT_EQ(mesaDe("Sopa"), "2002");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE nombreproducto = 'Impresion Cuenta' AND idmesa = '2002'"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES_FALLIDAS"), 0);
}

// A line and a print request that the database refuses on every attempt: no balloon for
// an attempt that failed; once the cause is gone, a retry books each once.
TEST_F(Fallidos, RechazadosPorLaBaseSinGloboHastaQueSeReintentan) {
  refusar("CREATE TRIGGER sin_impresion BEFORE INSERT ON COMANDAS WHEN NEW.nombreproducto IN ('Impresion Cuenta', 'Gaseosa') "
          "BEGIN SELECT RAISE(ABORT, 'rechazado por la caja'); END");
  recibir(22, "A", conCliente(linea("101"), "Ana", kAna));
  recibir(22, "A", linea("102"));
  recibir(22, "A", impresion(kAna));
  for (int i = 0; i < RegistrosFallidos::kMaximoIntentos; ++i) {
    aplicar();
    reloj_.avanzar(RegistrosFallidos::kEsperaMaximaSegundos);
  }
  EXPECT_TRUE(avisos().globos.empty());
  EXPECT_EQ(fallidos().resumen().apartados, 2);
  const auto lista = fallidos().listar();
  ASSERT_EQ(lista.size(), 2u);
  // The print request waited for the line while the line was retried, then was refused too.
  EXPECT_TRUE(lista[0].ultimoError.contains("rechazado por la caja"));
  EXPECT_TRUE(lista[1].ultimoError.contains("rechazado por la caja"));
  EXPECT_TRUE(avisos().consolaContiene(QStringLiteral("espera 1 registro(s) anteriores")));

  refusar("DROP TRIGGER sin_impresion");
  EXPECT_EQ(fallidos().reintentar(0), 2);
  aplicar();
  aplicar();
  EXPECT_EQ(avisos().globos.size(), 1u);
  EXPECT_EQ(lineasEnMesa("2002"), 2);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE nombreproducto = 'Impresion Cuenta' AND idmesa = '2002'"), 1);
  EXPECT_EQ(fallidos().resumen().apartados + fallidos().resumen().reintentando, 0);
}

TEST_F(Fallidos, ReintentarUnoYDescartarOtro) {
  recibir(22, "A", conCliente(linea("998"), "Ana", kAna));
  const int32_t a = ultimoId();
  recibir(22, "A", conCliente(linea("999"), "Beto", kBeto));
  const int32_t b = ultimoId();
  aplicar();
  EXPECT_EQ(fallidos().resumen().reintentando, 2);
  producto(998, QStringLiteral("Arepa"), 2000);
  // Put back at once, without waiting for its turn.
  EXPECT_EQ(fallidos().reintentar(a), 1);
  aplicar();
  EXPECT_EQ(mesaDe("Arepa"), "2002");
  EXPECT_FALSE(fallidos().descartar(a));  // applied: no longer a failing record
  EXPECT_TRUE(fallidos().descartar(b));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE id = ?", {Variant(b)}), 0);
  EXPECT_EQ(fallidos().resumen().reintentando, 0);
  EXPECT_EQ(fallidos().reintentar(b), 0);
}

}  // namespace
