// How many pending records go out in one fetch: the count and size caps, and the cut that
// keeps a delivery order whole when the next fetch can carry it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "hub/almacen_sqlite.h"
#include "hub/entrega_hub.h"
#include "json/json.h"
#include "support/fakes.h"

using hub::RegistroEntrega;

namespace {

// 'C': an order line with the customer's fields (telephone "t<k>" for the k-th order);
// 'L': a line without them; 'P': the print request of the current order; 'x': another table.
std::vector<RegistroEntrega> registros(const std::string& patron, qint64 bytes = 100) {
  std::vector<RegistroEntrega> r;
  int pedido = 0;
  for (char c : patron) {
    RegistroEntrega e;
    e.tabla = QStringLiteral("22");
    e.funcion = QStringLiteral("A");
    e.bytes = bytes;
    e.campo1 = QStringLiteral("101");
    switch (c) {
      case 'C':
        ++pedido;
        e.campo4 = QStringLiteral("Cliente");
        e.campo5 = QStringLiteral("Calle 1");
        e.campo6 = QStringLiteral("t%1").arg(pedido);
        break;
      case 'P':
        e.campo1 = QStringLiteral("t%1").arg(pedido);
        e.campo2 = QStringLiteral("Impresion Cuenta");
        break;
      case 'x':
        e.tabla = QStringLiteral("2");
        break;
      default:
        break;
    }
    r.push_back(e);
  }
  return r;
}

std::string repetir(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(RegistrosPorEntregar, CortaSinPartirUnPedidoQueCabeEnLaSiguiente) {
  const struct {
    const char* nombre;
    std::string patron;
    int maximo;
    qint64 bytes;
    int esperado;
  } casos[] = {
      {"nothing pending", "", 100, 1000000, 0},
      {"all fit", repetir("x", 40), 100, 1000000, 40},
      {"count cap", repetir("x", 150), 100, 1000000, 100},
      {"size cap", repetir("x", 50), 100, 1000, 10},
      {"one record larger than the cap goes alone", "xx", 100, 50, 1},
      // 99 other records, then an order of 3 lines and its print request: the order waits.
      {"order crossing the count", repetir("x", 98) + "CLLP", 100, 1000000, 98},
      {"order crossing the size", repetir("x", 8) + "CLL", 100, 1000, 8},
      // The customer line is record 100: it waits for its other lines.
      {"customer line last", repetir("x", 99) + "CLL", 100, 1000000, 99},
      // Other tables between an order's records do not end it.
      {"other tables inside the order", repetir("x", 97) + "CLxL", 100, 1000000, 97},
      // An order that starts the fetch cannot be held back: it is split.
      {"order from the first record", "C" + repetir("L", 120), 100, 1000000, 100},
      // An order longer than a fetch is split where the cap falls.
      {"order too long for any fetch", repetir("x", 10) + "C" + repetir("L", 150), 100, 1000000, 100},
      // The cut falls between two orders: nothing to hold back.
      {"cut between orders", repetir("x", 98) + "CL" + "CL", 100, 1000000, 100},
      // The print request of the order is part of it.
      {"print request of the order", repetir("x", 99) + "CP", 100, 1000000, 99},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(hub::registrosPorEntregar(registros(c.patron), c.maximo, c.bytes), c.esperado);
  }
}

TEST(RegistrosPorEntregar, ImpresionDeOtroTelefonoNoSigueAlPedido) {
  auto r = registros(repetir("x", 98) + "CLP");
  r.back().campo1 = QStringLiteral("otro");
  EXPECT_EQ(hub::registrosPorEntregar(r, 100, 1000000), 100);
  r = registros(repetir("x", 99) + "CP");
  r.back().campo1 = QStringLiteral("otro");
  EXPECT_EQ(hub::registrosPorEntregar(r, 100, 1000000), 100);
}

// The store applies the rule: an order whose customer line would be record 100 of a fetch
// comes whole in the next one; a fetch stays under its size cap.
TEST(EntregaDelHub, PedidoEnteroEnLaSiguienteEntregaYTopeDeTamano) {
  QTemporaryDir dir;
  AvisosDePrueba avisos;
  hub::AlmacenSQLite almacen(dir.filePath(QStringLiteral("hub.sqlite")), avisos);
  const QString sitio = QStringLiteral("EMPRESA00100001");
  QStringList objetos;
  for (int i = 0; i < 99; ++i)
    objetos << QStringLiteral("{\"Destino\":\"%1\",\"Tabla\":\"2\",\"Campo1\":\"%2\"}").arg(sitio).arg(i);
  objetos << QStringLiteral("{\"Destino\":\"%1\",\"Tabla\":\"22\",\"Campo1\":\"101\",\"Campo2\":\"1\",\"Campo4\":\"Ana\","
                            "\"Campo5\":\"Calle 1\",\"Campo6\":\"300\"}").arg(sitio);
  for (int i = 0; i < 2; ++i)
    objetos << QStringLiteral("{\"Destino\":\"%1\",\"Tabla\":\"22\",\"Campo1\":\"102\",\"Campo2\":\"1\"}").arg(sitio);
  ASSERT_EQ(almacen.inyectar(QLatin1Char('[') + objetos.join(QLatin1Char(',')) + QLatin1Char(']')), 102);
  int n = 0;
  almacen.getData(sitio, &n);
  EXPECT_EQ(n, 99);

  almacen.setBytesPorEntrega(20000);
  const QString texto = almacen.getData(sitio, &n);
  EXPECT_LE(texto.size(), 20000);
  EXPECT_GT(n, 1);
  EXPECT_LT(n, 99);
  EXPECT_EQ(leerJSON(texto).cantidad(), n);
}

}  // namespace
